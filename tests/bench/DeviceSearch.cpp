/*
 * Times one search for the launcher device: lists the present HID interfaces, fetches each one's
 * path, opens it without read or write access, and reads its attributes, stopping at the first
 * vendor and product match. The time spans everything from the class query to the list's release.
 */
#include "DeviceSearch.h"

#include "BenchFigures.h"

#include <windows.h>
#include <setupapi.h>
extern "C" {
#include <hidsdi.h>
}

#include <vector>

namespace {
constexpr USHORT kLauncherVendor = 0x5664;
constexpr USHORT kLauncherProduct = 0x6B2E;
} // namespace

double timeDeviceSearch() {
    const double start = bench::nowMicroseconds();
    GUID hid;
    ::HidD_GetHidGuid(&hid);
    const HDEVINFO present =
        ::SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    if (present == INVALID_HANDLE_VALUE) {
        return -1;
    }
    bool found = false;
    SP_DEVICE_INTERFACE_DATA iface = {};
    iface.cbSize = sizeof iface;
    // Enumeration stops at the first match or when SetupDiEnumDeviceInterfaces fails, once the
    // interfaces run out.
    for (DWORD index = 0;
         !found && ::SetupDiEnumDeviceInterfaces(present, nullptr, &hid, index, &iface); ++index) {
        DWORD size = 0;
        ::SetupDiGetDeviceInterfaceDetailW(present, &iface, nullptr, 0, &size, nullptr);
        std::vector<BYTE> buffer(size);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // cbSize must be the fixed struct size, not the buffer's.
        detail->cbSize = sizeof *detail;
        // A size below the struct means the size query failed; the loop then breaks and the search
        // counts as not found.
        if (size < sizeof *detail ||
            !::SetupDiGetDeviceInterfaceDetailW(present, &iface, detail, size, nullptr, nullptr)) {
            break;
        }
        const HANDLE device =
            ::CreateFileW(detail->DevicePath, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
        if (device != INVALID_HANDLE_VALUE) {
            HIDD_ATTRIBUTES attributes = {};
            attributes.Size = sizeof attributes;
            found = ::HidD_GetAttributes(device, &attributes) &&
                    attributes.VendorID == kLauncherVendor &&
                    attributes.ProductID == kLauncherProduct;
            ::CloseHandle(device);
        }
    }
    ::SetupDiDestroyDeviceInfoList(present);
    // Microseconds over 1e3 give milliseconds.
    return found ? (bench::nowMicroseconds() - start) / 1e3 : -1;
}

/*
 * Registers a window for the remote's collections and reads one raw input. The read finds the
 * size, fetches the data into a local or heap buffer, and takes the device handle from the header.
 * It then takes the ids and collection from one device-information request and keeps the leading
 * bytes.
 */
#include "RemoteInput.h"

#include <cstring>
#include <iterator>
#include <vector>

bool registerRemoteCollections(HWND window, DWORD moreFlags) {
    RAWINPUTDEVICE devices[std::size(kRegisteredCollections)] = {};
    for (size_t i = 0; i < std::size(kRegisteredCollections); ++i) {
        devices[i] = {kRegisteredCollections[i].usagePage, kRegisteredCollections[i].usage,
                      RIDEV_INPUTSINK | moreFlags, window};
    }
    return ::RegisterRawInputDevices(devices, static_cast<UINT>(std::size(devices)),
                                     sizeof(RAWINPUTDEVICE)) != FALSE;
}

HRESULT readRemoteInput(HRAWINPUT handle, RemoteInput& input) {
    UINT size = 0;
    // With a null buffer, the call only reports the size and returns 0 on success.
    if (::GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER)) != 0) {
        return kRawInputUnreadable;
    }
    // Held locally when it fits, as nearly every report does.
    std::uint8_t local[kKeptRawInputBytes] = {};
    std::vector<std::uint8_t> large;
    std::uint8_t* data = local;
    // Larger reports go to the vector, which lives until the bytes are kept.
    if (size > kKeptRawInputBytes) {
        large.resize(size);
        data = large.data();
    }
    if (::GetRawInputData(handle, RID_INPUT, data, &size, sizeof(RAWINPUTHEADER)) ==
        static_cast<UINT>(-1)) {
        return kRawInputUnreadable;
    }
    // A read shorter than the header leaves the rest of the local buffer zero.
    RAWINPUTHEADER header;
    // Copying avoids reading the header in place from a byte buffer.
    std::memcpy(&header, data, sizeof header);
    // Set before the device query, so the later error codes still carry the device.
    input.device = header.hDevice;
    RID_DEVICE_INFO info = {};
    info.cbSize = sizeof info;
    UINT infoSize = sizeof info;
    const UINT copied = ::GetRawInputDeviceInfoW(header.hDevice, RIDI_DEVICEINFO, &info, &infoSize);
    if (copied == 0 || copied == static_cast<UINT>(-1)) {
        return kDeviceInfoUnreadable;
    }
    // Keyboard and mouse inputs stop here without ids.
    if (info.dwType != RIM_TYPEHID) {
        return kOtherCollection;
    }
    input.deviceId = DeviceId{info.hid.dwVendorId, info.hid.dwProductId};
    input.usagePage = info.hid.usUsagePage;
    input.usage = info.hid.usUsage;
    keepRawInput(data, size, input.kept);
    return S_OK;
}

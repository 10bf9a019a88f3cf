/*
 * Client side of the driver's control device. Control sends each request through channel_ as one
 * control code and returns a Win32 error code, while the free functions read a khs_status
 * snapshot. waitUntilSettled polls status until the simulated devices are idle, and errorText
 * turns an error code into a message.
 */
#include "HidSimControl.h"

#include "DeviceFile.h"

#include <cstring>

namespace hidsim {

DWORD Control::open() noexcept {
    return channel_.open(KHS_CONTROL_PATH);
}

// Reports longer than KHS_MAX_REPORT_LENGTH are refused before the copy; for shorter ones the rest
// of data stays zeroed.
DWORD Control::inject(unsigned device, const std::uint8_t* data, std::size_t length) noexcept {
    if (length > KHS_MAX_REPORT_LENGTH) {
        return ERROR_INVALID_PARAMETER;
    }
    khs_input_report report = {};
    report.device = device;
    report.length = static_cast<unsigned int>(length);
    std::memcpy(report.data, data, length);
    return channel_.control(KHS_IOCTL_INJECT_INPUT, &report, sizeof report, nullptr, 0);
}

DWORD Control::outputReports(khs_output_log& log) noexcept {
    return channel_.control(KHS_IOCTL_GET_OUTPUT_REPORTS, nullptr, 0, &log, sizeof log);
}

DWORD Control::clearOutputReports() noexcept {
    return channel_.control(KHS_IOCTL_CLEAR_OUTPUT_REPORTS, nullptr, 0, nullptr, 0);
}

DWORD Control::status(khs_status& out) noexcept {
    const DWORD error = channel_.control(KHS_IOCTL_GET_STATUS, nullptr, 0, &out, sizeof out);
    // A driver with another protocol_version gives ERROR_REVISION_MISMATCH even though out has
    // been filled.
    if (error == ERROR_SUCCESS && out.protocol_version != KHS_PROTOCOL_VERSION) {
        return ERROR_REVISION_MISMATCH;
    }
    return error;
}

DWORD Control::setLauncherIds(unsigned short vendorId, unsigned short productId) noexcept {
    khs_device_ids ids = {vendorId, productId};
    return channel_.control(KHS_IOCTL_SET_LAUNCHER_IDS, &ids, sizeof ids, nullptr, 0);
}

// A device counts as ready only when it is present, started and holding a pending read.
bool deviceReady(const khs_device_status& device) noexcept {
    return device.present && device.started && device.read_pending;
}

bool allDevicesReady(const khs_status& status) noexcept {
    for (unsigned int i = 0; i < KHS_DEVICE_COUNT; ++i) {
        if (!deviceReady(status.devices[i])) {
            return false;
        }
    }
    return true;
}

// Looks only at present slots and compares names without regard to case; the result is the slot
// index.
std::optional<unsigned> findDevice(const khs_status& status, std::wstring_view name) {
    for (unsigned int i = 0; i < KHS_MAX_DEVICES; ++i) {
        const khs_device_status& device = status.devices[i];
        const std::string_view known(device.name);
        if (device.present && sameDeviceName(name, std::wstring(known.begin(), known.end()))) {
            return i;
        }
    }
    return std::nullopt;
}

// Opens the control device when first needed and polls every 10 ms until the deadline; failing to
// open or read status counts as unsettled. A device that is not started is settled, and a started
// one needs a pending read with nothing queued.
bool waitUntilSettled(DWORD timeoutMs) noexcept {
    Control control;
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    for (;;) {
        khs_status status = {};
        if ((control.isOpen() || control.open() == ERROR_SUCCESS) &&
            control.status(status) == ERROR_SUCCESS) {
            bool settled = true;
            for (const khs_device_status& device : status.devices) {
                settled = settled && (!device.started || (device.read_pending && !device.queued));
            }
            if (settled) {
                return true;
            }
        }
        if (::GetTickCount64() >= deadline) {
            return false;
        }
        ::Sleep(10);
    }
}

std::wstring errorText(DWORD error) {
    wchar_t* buffer = nullptr;
    // Language 0 lets the system choose; when no message is found, the text is "error" followed by
    // the number.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::wstring text = length ? std::wstring(buffer, length) : L"error " + std::to_wstring(error);
    if (buffer) {
        ::LocalFree(buffer);
    }
    // System messages end in a line break, which is stripped here along with trailing spaces.
    while (!text.empty() && (text.back() == L'\n' || text.back() == L'\r' || text.back() == L' ')) {
        text.pop_back();
    }
    return text;
}

} // namespace hidsim

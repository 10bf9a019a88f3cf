// The user-mode end of the simulated HID devices' control channel.
#pragma once

#include <windows.h>

#include "DeviceChannel.h"
#include "KestrelHidSim.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace hidsim {

// An open handle on the driver's control device. Every call returns a Win32 error code,
// ERROR_SUCCESS when it worked.
class Control {
public:
    [[nodiscard]] DWORD open() noexcept;
    [[nodiscard]] bool isOpen() const noexcept { return channel_.isOpen(); }

    // Queues an input report (report id first) on a device: a built-in one (enum
    // khs_device_index) or an added one, by its slot (findDevice).
    [[nodiscard]] DWORD inject(unsigned device, const std::uint8_t* data,
                               std::size_t length) noexcept;
    [[nodiscard]] DWORD outputReports(khs_output_log& log) noexcept;
    [[nodiscard]] DWORD clearOutputReports() noexcept;
    [[nodiscard]] DWORD status(khs_status& out) noexcept;
    // The ids the launcher device reports from its next start on.
    [[nodiscard]] DWORD setLauncherIds(unsigned short vendorId, unsigned short productId) noexcept;

private:
    simdev::DeviceChannel channel_;
};

// Present, started and waiting for its next input report.
bool deviceReady(const khs_device_status& device) noexcept;

// Every built-in device ready.
bool allDevicesReady(const khs_status& status) noexcept;

// The slot of the present device with that name (a built-in or an added one), case ignored.
std::optional<unsigned> findDevice(const khs_status& status, std::wstring_view name);

// Every started device has handed its reports to the HID class, which has sent them on as raw input
// and waits for the next one: whatever was injected so far is in the receivers' message
// queues, ahead of anything injected later. Waits at most `timeoutMs`.
bool waitUntilSettled(DWORD timeoutMs) noexcept;

// The system's text for an error code, without the trailing line break.
std::wstring errorText(DWORD error);

} // namespace hidsim

// The user-mode end of a stand-in driver's device: one open handle and DeviceIoControl on it,
// with Win32 error codes instead of BOOL and GetLastError. The clients of every stand-in
// device (LCD, platform driver, simulated HID) talk through this.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

namespace simdev {

class DeviceChannel {
public:
    // Opens an existing device for reading and writing, shared for both, as the suite's own
    // clients open the stand-ins' devices. ERROR_SUCCESS or the error CreateFile gave.
    [[nodiscard]] DWORD open(const wchar_t* path) noexcept;
    [[nodiscard]] bool isOpen() const noexcept { return handle_.valid(); }
    void close() noexcept { handle_.reset(); }

    // One synchronous request: ERROR_SUCCESS or the error DeviceIoControl gave
    // (ERROR_INVALID_HANDLE when nothing is open). `returned` gets the bytes the device
    // answered, on success only.
    [[nodiscard]] DWORD control(DWORD code, const void* input, DWORD inputSize, void* output,
                                DWORD outputSize, DWORD* returned = nullptr) const noexcept;

private:
    UniqueFileHandle handle_;
};

} // namespace simdev

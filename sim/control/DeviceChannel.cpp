/*
 * Opening resets the held handle to the one CreateFileW returns, and each request runs
 * synchronously on that handle, with failures handed back as Win32 error codes rather than BOOL.
 */
#include "DeviceChannel.h"

namespace simdev {

DWORD DeviceChannel::open(const wchar_t* path) noexcept {
    handle_.reset(::CreateFileW(path, GENERIC_READ | GENERIC_WRITE,
                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                nullptr));
    return handle_.valid() ? ERROR_SUCCESS : ::GetLastError();
}

DWORD DeviceChannel::control(DWORD code, const void* input, DWORD inputSize, void* output,
                             DWORD outputSize, DWORD* returned) const noexcept {
    if (!handle_.valid()) {
        return ERROR_INVALID_HANDLE;
    }
    DWORD bytes = 0;
    // DeviceIoControl takes a non-const input buffer, hence the cast; with no OVERLAPPED it waits
    // until the device answers.
    if (!::DeviceIoControl(handle_.get(), code, const_cast<void*>(input), inputSize, output,
                           outputSize, &bytes, nullptr)) {
        return ::GetLastError();
    }
    if (returned) {
        *returned = bytes;
    }
    return ERROR_SUCCESS;
}

} // namespace simdev

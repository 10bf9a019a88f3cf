// ModelProbe: asks the platform driver one fixed question (function 0xFE00, item 0x61) and
// tells by its exit code whether the driver answered it: 1 when it did, 0 when the driver is
// absent or refused. No arguments, no output, no debug log.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstdint>

namespace modelprobe {

inline constexpr wchar_t kDevicePath[] = L"\\\\.\\PLTSVC";
// Device type 0x22, function 0xA20, buffered, any access.
inline constexpr DWORD kRequestCode =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0xA20, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(kRequestCode == 0x00222880, "the platform driver's request code");

inline constexpr std::uint32_t kFunctionQuery = 0xFE00;
inline constexpr std::uint32_t kItemQueried = 0x61;
// Set in answer word 0 when the driver refused.
inline constexpr std::uint32_t kRefusedBit = 0x8000;

inline constexpr int kExitAnswered = 1;
inline constexpr int kExitNotAnswered = 0;

// The platform driver's request block: six little-endian 32-bit words, in and out.
struct RequestBlock {
    std::uint32_t words[6];
};
static_assert(sizeof(RequestBlock) == 24, "the request block is 24 bytes");

[[nodiscard]] RequestBlock queryRequest() noexcept;

// The driver answered when the call itself succeeded and bit 15 of answer word 0 is clear;
// nothing else of the answer counts, not even the number of bytes returned.
[[nodiscard]] bool answered(bool callSucceeded, const RequestBlock& answer) noexcept;

// The whole run: opens the device, asks, and gives the exit code.
[[nodiscard]] int probe() noexcept;

} // namespace modelprobe

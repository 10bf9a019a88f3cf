// The platform driver's one request, as both driver tools send it: a block of six 32-bit
// little-endian words, sent as input and returned as output of one buffered device control
// request on "\\.\PLTSVC". Word 0 is the function (the status in an answer), word 1 the item,
// word 2 the value to write (the value read in an answer), words 3 to 5 zero.
#pragma once

#include <windows.h>
#include <winioctl.h>

#include <cstdint>

namespace platformdriver {

inline constexpr wchar_t kDevicePath[] = L"\\\\.\\PLTSVC";
// Device type 0x22, function 0xA20, buffered, any access.
inline constexpr DWORD kRequestCode =
    CTL_CODE(FILE_DEVICE_UNKNOWN, 0xA20, METHOD_BUFFERED, FILE_ANY_ACCESS);
static_assert(kRequestCode == 0x00222880, "the platform driver's request code");

inline constexpr std::uint32_t kFunctionQuery = 0xFE00;
inline constexpr std::uint32_t kFunctionBegin = 0xF100;
inline constexpr std::uint32_t kFunctionEnd = 0xF200;
inline constexpr std::uint32_t kFunctionRead = 0xF300;
inline constexpr std::uint32_t kFunctionWrite = 0xF400;

inline constexpr int kWordFunction = 0;
inline constexpr int kWordItem = 1;
inline constexpr int kWordValue = 2;

struct RequestBlock {
    std::uint32_t words[6];
};
static_assert(sizeof(RequestBlock) == 24, "the request block is 24 bytes");

} // namespace platformdriver

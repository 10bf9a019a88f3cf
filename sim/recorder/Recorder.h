// What a recorder copy reads and writes beside itself; shared with the tests' reader.
#pragma once

#include <windows.h>

namespace recorder {

constexpr const wchar_t* kLogSuffix = L".log";
constexpr const wchar_t* kExitCodeSuffix = L".exitcode";
constexpr const wchar_t* kDelaySuffix = L".delay";
constexpr const wchar_t* kWindowSuffix = L".window";
constexpr const wchar_t* kHangSuffix = L".hang";

// The exit code of a copy whose setting file holds no number.
constexpr DWORD kBadSettingExitCode = 0xBADF11E;
// The exit code of a copy told to keep a window it could not make.
constexpr DWORD kNoWindowExitCode = 0xBAD0714D;

} // namespace recorder

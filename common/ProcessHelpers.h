// Two small services of the platform that several programs ask for in the same way: whether
// the process runs under WOW64, and the start of a helper program without a window.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

// Whether this 32-bit process runs on 64-bit Windows, asked silently. False when the system
// has no IsWow64Process (then `underWow64` stays FALSE).
[[nodiscard]] bool queryWow64(BOOL& underWow64) noexcept;

// Starts `commandLine` (quoted by the caller; the call may change the buffer) hidden, with the
// caller's handles inherited and the default error mode. On success `process` owns the new
// process; false when it could not be started.
[[nodiscard]] bool startHidden(wchar_t* commandLine, UniqueHandle& process) noexcept;

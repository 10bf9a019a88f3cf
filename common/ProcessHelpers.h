// Small services of the platform that several programs ask for in the same way: whether the
// process runs under WOW64, the start of a helper program without a window, and the start of
// an application by the full path that was checked.
#pragma once

#include "UniqueHandle.h"

#include <windows.h>

#include <string>

// Whether this 32-bit process runs on 64-bit Windows, asked silently. False when the system
// has no IsWow64Process (then `underWow64` stays FALSE).
[[nodiscard]] bool queryWow64(BOOL& underWow64) noexcept;

// Starts `commandLine` (quoted by the caller; the call may change the buffer) hidden, with the
// caller's handles inherited and the default error mode. On success `process` owns the new
// process; false when it could not be started.
[[nodiscard]] bool startHidden(wchar_t* commandLine, UniqueHandle& process) noexcept;

// Whether `path` names its file without help from the current folder: a drive, a colon and a
// backslash ("C:\..."), or a network path ("\\server\share\..."). "x.exe", "dir\x.exe",
// "C:x.exe" and "\x.exe" are completed from the current folder or drive, which whoever starts
// the program chooses.
[[nodiscard]] bool isFullPath(const std::wstring& path) noexcept;

// The program named by the default value of the App Paths entry of `fileName` under
// HKEY_LOCAL_MACHINE (the process's own registry view), with environment variables expanded
// and one pair of surrounding quotes removed. False when the entry or its value is missing or
// the value is not a full path.
[[nodiscard]] bool appPathsProgram(const std::wstring& fileName, std::wstring& program) noexcept;

// Starts the program at the full path `program` through the shell (no owner window, default
// verb, no working folder) with `arguments` and the show state `show`. The path goes to the
// shell quoted, so that it is taken whole: a bare name would be searched for in the current
// folder and on PATH before its App Paths entry, and an unquoted path with blanks and no
// arguments may be split at a blank. Returns the shell's instance value (above 32: started);
// a `program` that is not a full path is not started and gives SE_ERR_FNF.
[[nodiscard]] INT_PTR startProgramAt(const std::wstring& program, const std::wstring& arguments,
                                     int show) noexcept;

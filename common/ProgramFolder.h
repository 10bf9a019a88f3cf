// The folder of the running program's executable and the paths of files beside it. Plain
// helpers without logging, so that the debug log can locate its own settings with them;
// PathHelper adds the log's conventions on top.
#pragma once

#include <windows.h>

// The folder without a trailing backslash (a drive root keeps its own, "C:\"). False when the
// program's path cannot be obtained or does not fit.
[[nodiscard]] bool getProgramFolder(wchar_t (&folder)[MAX_PATH]) noexcept;

// The folder joined with `fileName`, exactly one backslash between them. False when the
// folder is unknown or the path would not fit; `path` is then empty.
[[nodiscard]] bool makeProgramFilePath(wchar_t (&path)[MAX_PATH], const wchar_t* fileName) noexcept;

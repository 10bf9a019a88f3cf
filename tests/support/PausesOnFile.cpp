// The pauses of a program built for tests (the seam of common/Waits.h): each pause is appended
// to the pauses file beside the program (PausesOnFile.h) and returns at once, so a process test
// proves a path's pauses through the program without spending them. Bounded waits wait as
// asked. Link the object library suite_pauses_on_file into the program to use them.
#include "PausesOnFile.h"

#include "DebugOutput.h"
#include "ProgramFolder.h"
#include "UniqueHandle.h"
#include "Waits.h"

#include <cstdio>

// As the platform's versions do, held debugger texts go out first.
void pauseFor(DWORD milliseconds) noexcept {
    handDebugOutputOver();
    wchar_t path[MAX_PATH] = {};
    if (!makeProgramFilePath(path, kPausesFileName)) {
        return;
    }
    const UniqueFileHandle file(::CreateFileW(
        path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
        OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    char line[sizeof "4294967295\r\n"] = {};
    const int length = std::snprintf(line, sizeof line, "%lu\r\n", milliseconds);
    DWORD written = 0;
    if (file.valid() && length > 0) {
        // A line that cannot be written is missing from the file, where the test sees it.
        (void)::WriteFile(file.get(), line, static_cast<DWORD>(length), &written, nullptr);
    }
}

DWORD waitForObject(HANDLE object, DWORD timeoutMs) noexcept {
    handDebugOutputOver();
    return ::WaitForSingleObject(object, timeoutMs);
}

// The platform's pauses and waits. Kept alone in this file so that a test program's own
// definitions replace it at link time.
#include "Waits.h"

#include "DebugOutput.h"

void pauseFor(DWORD milliseconds) noexcept {
    handDebugOutputOver();
    ::Sleep(milliseconds);
}

DWORD waitForObject(HANDLE object, DWORD timeoutMs) noexcept {
    handDebugOutputOver();
    return ::WaitForSingleObject(object, timeoutMs);
}

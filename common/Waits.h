// Every pause and every bounded wait of the suite's programs goes through these two calls:
// a link-time seam. The definitions in Waits.cpp call the platform; a test program links its
// own instead (tests/support/RecordedWaits.cpp) and so proves the sequence of waits in process
// without spending them. Waits without a bound stay with the platform. Both hand held
// debugger texts over first (DebugOutput.h), so that no text waits out a pause.
#pragma once

#include <windows.h>

// Blocks the calling thread for `milliseconds`.
void pauseFor(DWORD milliseconds) noexcept;

// Waits for `object` at most `timeoutMs`; the platform's result (WAIT_OBJECT_0, WAIT_TIMEOUT,
// WAIT_ABANDONED or WAIT_FAILED).
[[nodiscard]] DWORD waitForObject(HANDLE object, DWORD timeoutMs) noexcept;

#include "DebugOutput.h"

#include "DebugReceiver.h"

#include <windows.h>

#include <cwchar>
#include <cstdlib>
#include <exception>

namespace {

// Room for the texts of one message: a few fixed texts, or some dozens of debug log lines
// when the log writes to the debugger output; a message with more hands over when full.
constexpr size_t kHeldChars = 16 * 1024;

struct HeldTexts {
    bool holding = false;
    size_t handed = 0; // characters of `texts` already handed over
    size_t used = 0;   // characters in `texts`, each text followed by its terminator
    wchar_t texts[kHeldChars];
};

HeldTexts held;

LPTOP_LEVEL_EXCEPTION_FILTER nextCrashFilter = nullptr;
std::terminate_handler nextTerminateHandler = nullptr;

// A crash loses no text that was written before it.
LONG WINAPI handOverOnCrash(EXCEPTION_POINTERS* exception) {
    handDebugOutputOver();
    return nextCrashFilter ? nextCrashFilter(exception) : EXCEPTION_CONTINUE_SEARCH;
}

// Nor does std::terminate, which ends the process without an unhandled exception.
[[noreturn]] void handOverOnTerminate() {
    handDebugOutputOver();
    if (nextTerminateHandler) {
        nextTerminateHandler();
    }
    std::abort();
}

} // namespace

void holdDebugOutput() noexcept {
    if (held.holding) {
        return;
    }
    held.holding = true;
    nextCrashFilter = ::SetUnhandledExceptionFilter(handOverOnCrash);
    nextTerminateHandler = std::set_terminate(handOverOnTerminate);
}

void handDebugOutputOver() noexcept {
    if (held.handed == held.used) {
        return;
    }
    // One look for a receiver serves every text of the hand-over; the platform would look
    // again for each. With nobody to receive them the texts go nowhere, as they would there.
    const bool received = debugOutputHasReceiver();
    // A hand-over that interrupts this one (the crash handler's) goes on after the text in
    // flight, which counts as handed over.
    while (held.handed < held.used) {
        const wchar_t* text = held.texts + held.handed;
        held.handed += std::wcslen(text) + 1;
        if (received) {
            ::OutputDebugStringW(text);
        }
    }
    held.used = 0;
    held.handed = 0;
}

void writeDebugOutput(const wchar_t* text) noexcept {
    if (!held.holding || ::IsDebuggerPresent()) {
        handDebugOutputOver();
        ::OutputDebugStringW(text);
        return;
    }
    const size_t length = std::wcslen(text) + 1;
    if (held.used + length > kHeldChars) {
        handDebugOutputOver();
        if (length > kHeldChars) {
            ::OutputDebugStringW(text);
            return;
        }
    }
    std::wmemcpy(held.texts + held.used, text, length);
    held.used += length;
}

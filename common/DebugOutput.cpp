#include "DebugOutput.h"

#include <windows.h>

#include <cwchar>

namespace {

// Room for the texts of one message: a few fixed texts, or some dozens of debug log lines
// when the log writes to the debugger output; a message with more hands over when full.
constexpr size_t kHeldChars = 16 * 1024;

struct HeldTexts {
    bool holding = false;
    size_t used = 0; // characters in `texts`, each text followed by its terminator
    wchar_t texts[kHeldChars];
};

HeldTexts held;

} // namespace

void holdDebugOutput() noexcept {
    held.holding = true;
}

void handDebugOutputOver() noexcept {
    size_t position = 0;
    while (position < held.used) {
        const wchar_t* text = held.texts + position;
        ::OutputDebugStringW(text);
        position += std::wcslen(text) + 1;
    }
    held.used = 0;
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

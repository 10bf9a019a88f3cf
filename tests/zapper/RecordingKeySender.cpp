/*
 * Stands in for the key sender: each call's inputs are recorded as key and up-flag under one
 * mutex, then passed to SendInput. While a KeyInputsRefused lives, each call hands on at most its
 * cap of inputs; while a HandledWhileSending lives, the next call takes its handler and runs it
 * once, outside the lock, before sending.
 */
#include "RecordingKeySender.h"

#include "KeySender.h"

#include <algorithm>
#include <limits>
#include <mutex>

namespace {
// No cap: std::min(count, kTakeAll) is always count.
constexpr UINT kTakeAll = std::numeric_limits<UINT>::max();
std::mutex callsMutex;
std::vector<std::vector<KeyStroke>> calls;
UINT takenPerCall = kTakeAll;
std::function<void()> whileSending; // runs once, on the sending thread
} // namespace

UINT sendKeyInputs(UINT count, INPUT* inputs) {
    std::vector<KeyStroke> call;
    for (UINT i = 0; i < count; ++i) {
        // Recorded before the cap applies, so refused inputs still appear in sentKeyCalls().
        call.push_back({inputs[i].ki.wVk, (inputs[i].ki.dwFlags & KEYEVENTF_KEYUP) != 0});
    }
    UINT taken = count;
    std::function<void()> handler;
    {
        std::lock_guard<std::mutex> lock(callsMutex);
        calls.push_back(call);
        taken = std::min(count, takenPerCall);
        // Swapping takes the handler out, so only one call runs it; running it after the lock is
        // released lets it call sentKeyCalls() without locking the non-recursive mutex twice.
        handler.swap(whileSending);
    }
    if (handler) {
        handler();
    }
    // A cap of 0 sends nothing and answers like a platform that blocks input.
    if (taken == 0) {
        ::SetLastError(ERROR_ACCESS_DENIED);
        return 0;
    }
    return ::SendInput(taken, inputs, sizeof(INPUT));
}

std::vector<std::vector<KeyStroke>> sentKeyCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    return calls;
}

void clearSentKeyCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    calls.clear();
}

HandledWhileSending::HandledWhileSending(std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(callsMutex);
    whileSending = std::move(handler);
}

HandledWhileSending::~HandledWhileSending() {
    std::lock_guard<std::mutex> lock(callsMutex);
    // Drops a handler that no call took.
    whileSending = nullptr;
}

KeyInputsRefused::KeyInputsRefused(UINT perCall) {
    std::lock_guard<std::mutex> lock(callsMutex);
    takenPerCall = perCall;
}

KeyInputsRefused::~KeyInputsRefused() {
    std::lock_guard<std::mutex> lock(callsMutex);
    takenPerCall = kTakeAll;
}

// The test programs' own key sender: each call (one chord) is recorded, then handed to the
// platform, so that tests see both the calls and the real keystrokes.
#pragma once

#include "KeyboardRecorder.h"

#include <windows.h>

#include <functional>
#include <vector>

// The calls made, each with every input it was given (also those the platform did not take).
std::vector<std::vector<KeyStroke>> sentKeyCalls();
void clearSentKeyCalls();

// While one lives, the sender takes at most `perCall` inputs of each call (the first ones),
// hands only those to the platform and answers their number: a platform that blocks input
// (0, as the lock screen's desktop does) or cuts a call short.
// While one lives, the next call runs `handler` after it is recorded and before its inputs go to
// the platform: a message the thread handles while it waits in SendInput (under Wine, while
// another process's low-level keyboard hook runs).
class HandledWhileSending {
public:
    explicit HandledWhileSending(std::function<void()> handler);
    ~HandledWhileSending();
    HandledWhileSending(const HandledWhileSending&) = delete;
    HandledWhileSending& operator=(const HandledWhileSending&) = delete;
};

class KeyInputsRefused {
public:
    explicit KeyInputsRefused(UINT perCall = 0);
    ~KeyInputsRefused();
    KeyInputsRefused(const KeyInputsRefused&) = delete;
    KeyInputsRefused& operator=(const KeyInputsRefused&) = delete;
};

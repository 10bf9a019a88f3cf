// A call of one of the hardware library's exports. The library talks to the firmware and may
// block; the debugger texts written before a call that hangs are the ones that explain it, so
// the held texts are handed over first (DebugOutput.h). The caller tests the entry first.
#pragma once

#include "DebugOutput.h"

template <typename Entry, typename... Arguments>
auto callBridge(Entry entry, Arguments... arguments) noexcept {
    handDebugOutputOver();
    return entry(arguments...);
}

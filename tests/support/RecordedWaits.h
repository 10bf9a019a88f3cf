// The test programs' own pauses and bounded waits (the seam of common/Waits.h): each one is
// recorded as asked for. A pause returns at once; an object wait waits for real, at most as
// long as the test allows. Link the object library suite_recorded_waits to use them.
#pragma once

#include <windows.h>

#include <functional>
#include <vector>

namespace recorded_waits {

// The pauses asked for since the last reset, in order, in milliseconds.
std::vector<DWORD> pauses();
// The bounds of the object waits asked for since the last reset, in order.
std::vector<DWORD> waitBounds();

// Forgets what was recorded, the hook and the cut.
void reset();

// Called at every pause, on the pausing thread, with the pause asked for; for example to let
// go of a file the code under test is retrying.
void onPause(std::function<void(DWORD milliseconds)> hook);

// From now on an object wait lasts at most `milliseconds` of real time; the bound recorded is
// still the one asked for. INFINITE (after reset) waits as asked.
void cutObjectWaitsTo(DWORD milliseconds);

} // namespace recorded_waits

// The one place where synthesized keystrokes leave the program: one call per chord. Returns
// how many of the inputs the platform inserted, in order; a call it refuses (input blocked,
// another desktop such as the lock screen's in front) inserts none.
#pragma once

#include <windows.h>

UINT sendKeyInputs(UINT count, INPUT* inputs);

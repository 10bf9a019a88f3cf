/*
 * One SendInput call per chord; returns how many inputs were inserted.
 */
#include "KeySender.h"

UINT sendKeyInputs(UINT count, INPUT* inputs) {
    return ::SendInput(count, inputs, sizeof(INPUT));
}

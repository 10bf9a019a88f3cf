// The maker's hardware library, SysBridge.dll: its twelve exports, listed once, each as
// X(name, result, parameters) with the platform's standard calling convention. The binder
// (SysBridgeHelper) generates its entry types, members, look-ups and unload from this list;
// the stand-in library (sim/SysBridge) declares its definitions from it, so that a stand-in
// whose definitions differ from the list, or lack one, does not build.
#pragma once

#include <windows.h>

// clang-format off
#define SYSBRIDGE_EXPORTS(X)                                                   \
    X(SYSBRIDGE_GetWakeupCode, BOOL, (WORD* code))                             \
    X(SYSBRIDGE_ClearWakeupCode, BOOL, ())                                     \
    X(SYSBRIDGE_GetRemoteControllerStatus, BOOL, (WORD* status))               \
    X(SYSBRIDGE_SetRemoteControllerStatus, BOOL, (WORD status))                \
    X(SYSBRIDGE_GetBrightnessLevel, BOOL, (WORD* level))                       \
    X(SYSBRIDGE_SetBrightnessLevel, BOOL, (WORD level))                        \
    X(SYSBRIDGE_GetSleepButtonMode, BOOL, (DWORD* mode))                       \
    X(SYSBRIDGE_SetSleepButtonMode, BOOL, (DWORD mode))                        \
    X(SYSBRIDGE_GetMachineID, BOOL, (WORD* id))                                \
    X(SYSBRIDGE_GetManufactureID, BOOL, (WORD* id))                            \
    X(SYSBRIDGE_GetInstantTVParam, BOOL, (WORD* errorCode, WORD* serviceId))   \
    X(SYSBRIDGE_Change3DState, BOOL, ())
// clang-format on

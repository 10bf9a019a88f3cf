/*
 * Steps the display brightness one level up or down for records whose command type carries the
 * brightness-step bit. On machines the lookup listed, it first runs a helper program beside the
 * manager, chosen by process bitness, and reads its exit code as the result. Only the exit code
 * meaning "not installed" falls back to the hardware library's eight levels. Other machines use
 * the platform's LCD device, moving one step through the level list the driver reports. At either
 * end of the range a step is a successful no-op.
 */
#include "HardCommand.h"

#include "BridgeCall.h"
#include "DebugOutput.h"
#include "MachineTable.h"
#include "ProcessHelpers.h"
#include "ProgramFolder.h"
#include "SysBridgeHelper.h"
#include "UniqueHandle.h"
#include "Waits.h"

#include <ntddvdeo.h>
#include <shellapi.h>

#include <cwchar>

namespace {

// The LCD calls pass this record by size, so its layout must be the platform's three bytes:
// policy, AC level and DC level.
static_assert(sizeof(DISPLAY_BRIGHTNESS) == 3, "the platform's record is three bytes");

// The levels the LCD control may list: one byte each.
constexpr DWORD kLcdLevelBytes = 256;
// The bridge's levels.
constexpr WORD kLowestBridgeLevel = 1;
constexpr WORD kHighestBridgeLevel = 8;
// The lumaset program's exit code when it is not installed: the bridge takes over.
constexpr HRESULT kLumasetNotInstalled = 2;

// A failed query counts as not running under WOW64.
bool runningUnderWow64() {
    BOOL wow64 = FALSE;
    return queryWow64(wow64) && wow64;
}

} // namespace

HRESULT HardCommand::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    cmdInfo_ = cmdInfo;
    return S_OK;
}

int HardCommand::execute() {
    // Records without the step bit, and a missing record, count as done (1). Only a failed step
    // returns 0.
    if (!cmdInfo_ || !(cmdInfo_->dwCmdType & kBrightnessStepBit)) {
        return 1;
    }
    // The up bit picks the direction; without it the step goes down.
    return FAILED(stepBrightness((cmdInfo_->dwCmdType & kBrightnessUpBit) != 0)) ? 0 : 1;
}

HRESULT HardCommand::stepBrightness(bool up) {
    if (!machineListed) {
        return stepLcdBrightness(up);
    }
    const bool wow64 = runningUnderWow64();
    const HRESULT result = runLumaset(up, wow64);
    // Any other exit code, zero or a failure, is returned as it stands and the library is not
    // tried.
    if (result == kLumasetNotInstalled) {
        writeDebugOutput(wow64 ? L"[Juniper] X64 The LPX is not installed\n"
                               : L"[Juniper] X32 The LPX is not installed\n");
        return stepBridgeBrightness(up);
    }
    writeDebugOutput(wow64 ? L"[Juniper] X64 The LPX is installed\n"
                           : L"[Juniper] X32 The LPX is installed\n");
    wchar_t text[64] = {};
    _snwprintf(text, 63, L"[Juniper] The app return value: %d", static_cast<int>(result));
    writeDebugOutput(text);
    return result;
}

// The parameters are "1 1" for up and "1 0" for down. The process's exit code is returned
// reinterpreted as an HRESULT, so exit code 2 equals kLumasetNotInstalled.
HRESULT HardCommand::runLumaset(bool up, bool wow64) {
    wchar_t program[MAX_PATH] = {};
    if (!makeProgramFilePath(program, wow64 ? L"native64lumaset.exe" : L"native32lumaset.exe")) {
        return E_FAIL;
    }

    wchar_t parameters[16] = {};
    _snwprintf(parameters, 15, L"%d %d", 1, up ? 1 : 0);

    SHELLEXECUTEINFOW info = {};
    info.cbSize = sizeof info;
    // No error box when the program is missing: it would block the only thread, and no part
    // of the manager shows anything to the user.
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = program;
    info.lpParameters = parameters;
    info.nShow = SW_HIDE;
    // Logging is handed over before the shell call, which may block.
    handDebugOutputOver();
    if (!::ShellExecuteExW(&info) || !info.hProcess) {
        return E_FAIL;
    }
    UniqueHandle process(info.hProcess);
    // Waiting on the handle, with a bound: an exit code of 259 must not read as "still
    // running", and a program that hangs must not hang the manager.
    if (waitForObject(process.get(), kLumasetTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 1);
        return E_FAIL;
    }
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(process.get(), &exitCode)) {
        return E_FAIL;
    }
    return static_cast<HRESULT>(exitCode);
}

// The getter must return exactly 1. Example: level 5 down becomes 4, while level 8 up returns S_OK
// with no set call.
HRESULT HardCommand::stepBridgeBrightness(bool up) {
    WORD level = 0;
    if (!bridge_ || !bridge_->SYSBRIDGE_GetBrightnessLevel ||
        callBridge(bridge_->SYSBRIDGE_GetBrightnessLevel, &level) != 1) {
        return kBrightnessNotReadable;
    }
    if (up) {
        if (level >= kHighestBridgeLevel) {
            return S_OK;
        }
        ++level;
    } else {
        if (level <= kLowestBridgeLevel) {
            return S_OK;
        }
        --level;
    }
    if (!bridge_->SYSBRIDGE_SetBrightnessLevel ||
        callBridge(bridge_->SYSBRIDGE_SetBrightnessLevel, level) != 1) {
        return kBrightnessNotAccepted;
    }
    return S_OK;
}

HRESULT HardCommand::stepLcdBrightness(bool up) {
    handDebugOutputOver(); // the display's driver may block
    UniqueFileHandle lcd(::CreateFileW(L"\\\\.\\LCD", GENERIC_READ | GENERIC_WRITE,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                       0, nullptr));
    if (!lcd) {
        return kLcdNotOpened;
    }
    // levelCount is the number of bytes the driver filled, one per level.
    UCHAR levels[kLcdLevelBytes] = {};
    DWORD levelCount = 0;
    if (!::DeviceIoControl(lcd.get(), IOCTL_VIDEO_QUERY_SUPPORTED_BRIGHTNESS, nullptr, 0, levels,
                           sizeof levels, &levelCount, nullptr)) {
        return kLcdLevelsNotReadable;
    }
    DISPLAY_BRIGHTNESS current = {};
    DWORD returned = 0;
    if (!::DeviceIoControl(lcd.get(), IOCTL_VIDEO_QUERY_DISPLAY_BRIGHTNESS, nullptr, 0, &current,
                           sizeof current, &returned, nullptr)) {
        return kBrightnessNotReadable;
    }
    // A driver that lists no levels leaves the brightness alone.
    if (levelCount == 0) {
        return S_OK;
    }
    // Under any policy other than AC or DC, the current level is taken as 0.
    const UCHAR level = current.ucDisplayPolicy == DISPLAYPOLICY_AC   ? current.ucACBrightness
                        : current.ucDisplayPolicy == DISPLAYPOLICY_DC ? current.ucDCBrightness
                                                                      : 0;
    // A current level that is not in the list counts as index 0. Example: levels {10, 40, 70} with
    // current 55 step up to 40 and down to nothing.
    DWORD index = 0;
    for (DWORD i = 0; i < levelCount; ++i) {
        if (levels[i] == level) {
            index = i;
            break;
        }
    }
    if (up) {
        if (index + 1 >= levelCount) {
            return S_OK;
        }
        ++index;
    } else {
        if (index == 0) {
            return S_OK;
        }
        --index;
    }
    // The chosen level is set for both AC and DC.
    DISPLAY_BRIGHTNESS wanted = {DISPLAYPOLICY_BOTH, levels[index], levels[index]};
    if (!::DeviceIoControl(lcd.get(), IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS, &wanted, sizeof wanted,
                           nullptr, 0, &returned, nullptr)) {
        return kBrightnessNotAccepted;
    }
    return S_OK;
}

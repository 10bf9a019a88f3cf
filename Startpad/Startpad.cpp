#include "Startpad.h"

#include "DebugLog.h"
#include "LauncherHelper.h"
#include "ProcessHelpers.h"
#include "ResultCode.h"
#include "UniqueHandle.h"

#include <shlwapi.h>

namespace {

// The flow's lines are labelled as the entry point's, where the flow belongs.
constexpr char kEntryPoint[] = "wWinMain";
#define ENTRY_SITE(level) LOG_SITE_AS(level, kEntryPoint)

constexpr int kExitCode = 0;
// The shell's instance value: above 32 is success.
constexpr INT_PTR kShellSuccessAbove = 32;

void pressRightWindowsKey() noexcept {
    ::keybd_event(VK_RWIN, 0, 0, 0);
    ::keybd_event(VK_RWIN, 0, KEYEVENTF_KEYUP, 0);
}

} // namespace

int runStartpad() noexcept {
    wchar_t region[MAX_PATH] = {};
    if (failed(getSpecialRegValue(kRegionKey, kRegionValue, region, false))) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR), L"getDMIRegion failed.");
        region[0] = L'\0';
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"region is:%s", region);

    // Upper case only: "j" and "n" are regions like any other.
    if (region[0] == L'J' || region[0] == L'N') {
        if (failed(getMediaCenterAppPath())) {
            pressRightWindowsKey();
        }
        return kExitCode;
    }
    if (!failed(getMediaCenterAppPath())) {
        return kExitCode;
    }
    startScreenHandOff(ENTRY_SITE(LOG_LEVEL_INF));

    std::wstring program;
    std::wstring parameters;
    if (!failed(getArcSoftTVAppPath(program))) {
        parameters = kArcSoftTVParameters;
    } else if (failed(getSMILauncherAppPath(program))) {
        if (!isInstalled()) {
            return kExitCode;
        }
        // The program its App Paths entry names, by its full path: for the bare name the shell
        // would search the current folder and PATH first.
        if (!appPathsProgram(kMediaPlayerFile, program)) {
            ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR),
                       L"The App Paths entry of %s names no program by its full path.",
                       kMediaPlayerFile);
            return kExitCode;
        }
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L" Exe name:%s ,param:%s", program.c_str(),
               parameters.c_str());
    const INT_PTR started = startProgramAt(program, parameters, SW_SHOWNORMAL);
    if (started <= kShellSuccessAbove) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_TRC), L"ZAPPER FAILED APPEXECUTE %d\n",
                   static_cast<int>(started));
    }
    return kExitCode;
}

#include "Tunerdesk.h"

#include "DebugLog.h"
#include "LauncherHelper.h"
#include "ProcessHelpers.h"
#include "ResultCode.h"
#include "TunerdeskOptions.h"

#include <shlwapi.h>

#include <cwchar>

namespace {

// The flow's lines are labelled as the entry point's, where the flow belongs.
constexpr char kEntryPoint[] = "wWinMain";
#define ENTRY_SITE(level) LOG_SITE_AS(level, kEntryPoint)

constexpr int kExitCode = 0;

struct Option {
    const wchar_t* name;
    const wchar_t* peridotArguments; // null: the guide-window toggle decides
    const wchar_t* opalineArguments;
};

// Compared in this order, exactly and case-sensitively.
constexpr Option kOptions[kTunerdeskOptionCount] = {
    {kTunerdeskOptions[kGuideOption], L"/show_full /show_epg", L"/navi1"},
    {kTunerdeskOptions[kNaviOption], L"/show_full /show_schlist", L"/navi2"},
    {kTunerdeskOptions[kRecordedOption], L"/show_full /show_reclist", L"/navi3"},
    {kTunerdeskOptions[kPowerOption], nullptr, L"/tv"},
    {kTunerdeskOptions[kTvOption], L"/show_full", L"/tv"},
};
constexpr wchar_t kPowerFullScreen[] = L"/show_full";

const Option* findOption(const wchar_t* text) noexcept {
    for (const Option& option : kOptions) {
        if (std::wcscmp(option.name, text) == 0) {
            return &option;
        }
    }
    return nullptr;
}

} // namespace

void closeGuideAndSleep(HWND guide) noexcept {
    DWORD_PTR ignored = 0;
    if (!::SendMessageTimeoutW(guide, WM_CLOSE, 0, 0, SMTO_NORMAL, kGuideCloseWaitMs, &ignored)) {
        const DWORD error = ::GetLastError();
        if (error != ERROR_INVALID_WINDOW_HANDLE && ::IsWindow(guide)) {
            ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR),
                       L"The guide window did not handle WM_CLOSE within %u ms (error %u); no "
                       L"sleep.",
                       kGuideCloseWaitMs, static_cast<unsigned>(error));
            return;
        }
        // Closed by someone else since it was found: the guide is closed all the same, so the
        // toggle goes on as after its own close request.
        ::writeLog(ENTRY_SITE(LOG_LEVEL_INF),
                   L"The guide window was gone before it got WM_CLOSE (error %u); it counts as "
                   L"closed.",
                   static_cast<unsigned>(error));
    }
    if (ZapperHelper::TEnableShutdown() == 1) {
        // Returns once the machine has resumed, or at once when the request was refused.
        ::SetSystemPowerState(TRUE, FALSE);
        ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"failed cause:%d",
                   static_cast<int>(::GetLastError()));
    }
}

int runTunerdesk(const wchar_t* argument) noexcept {
    if (!argument) {
        return kExitCode;
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"argv is:%s", argument);
    // Whatever the option, before it is looked at.
    startScreenHandOff(ENTRY_SITE(LOG_LEVEL_INF));

    const Option* option = findOption(argument);
    if (!option) {
        return kExitCode;
    }
    std::wstring path;
    const wchar_t* program = nullptr;
    const wchar_t* arguments = nullptr;
    if (!failed(getPeridotAppPath(path))) {
        if (!option->peridotArguments) {
            if (const HWND guide = ::FindWindowW(kGuideWindowClass, nullptr)) {
                closeGuideAndSleep(guide);
                return kExitCode;
            }
        }
        program = kPeridotFile;
        arguments = option->peridotArguments ? option->peridotArguments : kPowerFullScreen;
        ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"PCastHD2 Installed");
    } else if (!failed(getOpalineAppPath(path))) {
        program = kOpalineFile;
        arguments = option->opalineArguments;
        ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"Cinedeck Installed");
    } else {
        return kExitCode;
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"Application name and option  is:%s,%s", program,
               arguments);
    // The file the lookup found, by its full path: for the bare name the shell would search
    // the current folder and PATH before the App Paths entry. Its result is not examined.
    (void)startProgramAt(path, arguments, SW_SHOWNORMAL);
    return kExitCode;
}

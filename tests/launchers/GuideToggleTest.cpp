// Tunerdesk's power toggle in process, against a programme guide that is gone by the time its
// close request is made: a window of the guide's class made and destroyed again here, what
// FindWindow found an instant before. The DbgLog.ini beside the program appends every line to
// test-log.txt. The sleep request is the real call, which Wine answers with a warning only.
#include "LauncherMachine.h"
#include "LogCapture.h"
#include "ProgramInstall.h"
#include "Tunerdesk.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The guide's window, closed by its own program: only its handle is left.
HWND vanishedGuide() {
    WNDCLASSW description = {};
    description.lpfnWndProc = ::DefWindowProcW;
    description.hInstance = ::GetModuleHandleW(nullptr);
    description.lpszClassName = launcher_names::kGuideWindowClass;
    ::RegisterClassW(&description);
    const HWND guide =
        ::CreateWindowExW(0, launcher_names::kGuideWindowClass, L"", WS_OVERLAPPEDWINDOW, 0, 0, 0,
                          0, nullptr, nullptr, description.hInstance, nullptr);
    EXPECT_NE(nullptr, guide);
    EXPECT_TRUE(::DestroyWindow(guide));
    EXPECT_FALSE(::IsWindow(guide));
    return guide;
}

} // namespace

TEST(GuideToggle, AGuideGoneBeforeItsCloseRequestCountsAsClosed) {
    const HWND guide = vanishedGuide();
    LogCapture log;
    closeGuideAndSleep(guide);

    std::string text;
    for (const std::string& line : log.lines()) {
        text += line + "\n";
    }
    std::vector<std::string> messages;
    std::vector<std::string> errors;
    for (const ProgramLogLine& line : parseProgramLog(text)) {
        messages.push_back(line.message);
        if (line.level == "ERR") {
            errors.push_back(line.message);
        }
    }
    const auto startsWith = [&messages](const std::string& prefix) {
        return std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
            return message.rfind(prefix, 0) == 0;
        });
    };
    EXPECT_EQ(std::vector<std::string>{}, errors) << text;
    EXPECT_EQ(1, startsWith("The guide window was gone before it got WM_CLOSE")) << text;
    // Then as after a close it made itself: the privilege, the sleep request.
    EXPECT_EQ(1, startsWith("AdjustTokenPrivileges RETURN : 1")) << text;
    EXPECT_EQ(1, startsWith("failed cause:")) << text;
}

// The tools for tests and people: dbgcapture, tilelauncher and zapperctl, on real processes
// and a window that stands where Zapper's would.
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <thread>
#include <vector>

using namespace testing_support;

namespace {

std::wstring logprobeCopy(const TempFolder& folder) {
    const std::wstring program = folder.file(L"logprobe.exe");
    copyInto(windowsPath(LOGPROBE_PATH), program);
    writeFile(folder.path() / L"DbgLog.ini", "[LOG]\r\nLevel=2\r\nDestination=1\r\n");
    return program;
}

// A hidden window with Zapper's class and caption, on a thread with its own message loop;
// it keeps the registered notification messages it receives.
class StandInWindow {
public:
    StandInWindow() {
        thread_ = std::thread([this] { run(); });
        while (!window_.load()) {
            std::this_thread::yield();
        }
    }
    ~StandInWindow() {
        ::PostMessageW(window_.load(), WM_CLOSE, 0, 0);
        thread_.join();
    }

    std::vector<WPARAM> codes() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return codes_;
    }

private:
    static INT_PTR CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        static const UINT notify =
            ::RegisterWindowMessageW(L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13");
        if (message == WM_INITDIALOG) {
            ::SetWindowLongPtrW(window, DWLP_USER, lParam);
            return TRUE;
        }
        auto* self = reinterpret_cast<StandInWindow*>(::GetWindowLongPtrW(window, DWLP_USER));
        if (message == notify && self) {
            std::lock_guard<std::mutex> lock(self->mutex_);
            self->codes_.push_back(wParam);
            return TRUE;
        }
        if (message == WM_CLOSE) {
            ::DestroyWindow(window);
            ::PostQuitMessage(0);
            return TRUE;
        }
        return FALSE;
    }

    void run() {
        // An in-memory dialog template: a pop-up with the caption the tools look for.
        struct {
            DLGTEMPLATE header;
            WORD menu, windowClass;
            wchar_t caption[11];
        } dialog = {{WS_POPUP | WS_CAPTION, 0, 0, 0, 0, 10, 10}, 0, 0, L"ZapperHost"};
        const HWND window =
            ::CreateDialogIndirectParamW(::GetModuleHandleW(nullptr), &dialog.header, nullptr,
                                         &StandInWindow::procedure, reinterpret_cast<LPARAM>(this));
        window_.store(window);
        MSG message;
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&message);
        }
    }

    std::thread thread_;
    std::atomic<HWND> window_{nullptr};
    mutable std::mutex mutex_;
    std::vector<WPARAM> codes_;
};

} // namespace

TEST(DebugCaptureTool, KeepsTheProgramsLinesAndItsExitCode) {
    TempFolder folder;
    const std::wstring probe = logprobeCopy(folder);
    const std::wstring output = folder.file(L"captured.txt");
    const auto code =
        runProgram(binPath(L"dbgcapture.exe"),
                   L"-o \"" + output + L"\" -- \"" + probe + L"\" inf first wrn second bad", 30000);
    ASSERT_TRUE(code.has_value());
    EXPECT_EQ(2u, *code); // logprobe ends with 2 on the unknown action "bad"
    std::istringstream lines(readFile(output));
    std::vector<std::string> captured;
    for (std::string line; std::getline(lines, line);) {
        captured.push_back(line);
    }
    ASSERT_EQ(2u, captured.size());
    EXPECT_NE(std::string::npos, captured[0].find("[INF] (wmain): first"));
    EXPECT_NE(std::string::npos, captured[1].find("[WRN] (wmain): second"));
}

TEST(DebugCaptureTool, RefusesABadCommandLine) {
    EXPECT_EQ(2u, runProgram(binPath(L"dbgcapture.exe"), L"-x", 10000).value_or(0));
}

TEST(TileLauncherTool, PostsTheNotificationCodes) {
    EXPECT_EQ(1u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0)); // no Zapper
    StandInWindow window;
    for (const wchar_t* argument : {L"tv", L"RECORD", L"0x1234", L"7"}) {
        EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), argument).value_or(9)) << argument;
    }
    EXPECT_EQ(2u, runProgram(binPath(L"tilelauncher.exe"), L"radio").value_or(0));
    EXPECT_EQ(2u, runProgram(binPath(L"tilelauncher.exe"), L"").value_or(0));
    ASSERT_TRUE(waitUntil([&] { return window.codes().size() == 4; }, 5000));
    EXPECT_EQ((std::vector<WPARAM>{0x0D67, 0x0D63, 0x1234, 7}), window.codes());
}

TEST(ZapperCtlTool, WaitsForAndReportsTheWindow) {
    EXPECT_EQ(1u, runProgram(binPath(L"zapperctl.exe"), L"running").value_or(0));
    EXPECT_EQ(1u, runProgram(binPath(L"zapperctl.exe"), L"wait 1").value_or(0));
    StandInWindow window;
    EXPECT_EQ(0u, runProgram(binPath(L"zapperctl.exe"), L"running").value_or(1));
    EXPECT_EQ(0u, runProgram(binPath(L"zapperctl.exe"), L"wait 5").value_or(1));
    EXPECT_EQ(2u, runProgram(binPath(L"zapperctl.exe"), L"dance").value_or(0));
}

struct WindowSearch {
    DWORD processId;
    const wchar_t* className;
    std::vector<HWND> found;
};

BOOL CALLBACK collectWindow(HWND window, LPARAM context) {
    auto& search = *reinterpret_cast<WindowSearch*>(context);
    DWORD owner = 0;
    wchar_t name[64] = {};
    ::GetWindowThreadProcessId(window, &owner);
    ::GetClassNameW(window, name, 64);
    if (owner == search.processId && std::wstring(name) == search.className) {
        search.found.push_back(window);
    }
    return TRUE;
}

// The top-level windows of class `className` that belong to process `processId`.
std::vector<HWND> windowsOf(DWORD processId, const wchar_t* className) {
    WindowSearch search{processId, className, {}};
    ::EnumWindows(collectWindow, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The session's desktop is not closed, as a shell's is not: keys meant for a program that has
// gone (Alt+F4 among them) reach whatever is in front, and that is often the desktop.
TEST(ZapperCtlTool, DesktopOutlivesACloseAndAltF4) {
    ChildProcess desktop = ChildProcess::start(binPath(L"zapperctl.exe"), L"desktop 30");
    HWND window = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            const auto found = windowsOf(desktop.id(), L"KestrelDesktopStandIn");
            window = found.empty() ? nullptr : found.front();
            return window != nullptr;
        },
        10000));
    struct Closing {
        const char* what;
        UINT message;
        WPARAM wParam;
    };
    const Closing closings[] = {{"Alt+F4", WM_SYSCOMMAND, SC_CLOSE}, {"WM_CLOSE", WM_CLOSE, 0}};
    for (const Closing& closing : closings) {
        SCOPED_TRACE(closing.what);
        DWORD_PTR ignored = 0;
        // Answered once the window has handled it.
        EXPECT_NE(0, ::SendMessageTimeoutW(window, closing.message, closing.wParam, 0, SMTO_NORMAL,
                                           5000, &ignored));
        EXPECT_TRUE(::IsWindow(window));
    }
    desktop.terminate();
}

// The application in front for the main job's key lines: it takes the foreground back and
// logs the keys it receives.
TEST(ZapperCtlTool, FocusWindowKeepsTheForegroundAndLogsItsKeys) {
    TempFolder folder;
    const std::wstring log = folder.file(L"keys.txt");
    ChildProcess focus =
        ChildProcess::start(binPath(L"zapperctl.exe"), L"focus 20 \"" + log + L"\"");
    auto inFront = [] {
        wchar_t name[64] = {};
        ::GetClassNameW(::GetForegroundWindow(), name, 64);
        return std::wstring(name) == L"KestrelFocusStandIn";
    };
    ASSERT_TRUE(waitUntil(inFront, 10000));
    StandInWindow other; // a window of this process, brought to the front
    ::SetForegroundWindow(::FindWindowW(L"#32770", L"ZapperHost"));
    ASSERT_TRUE(waitUntil(inFront, 5000));

    INPUT keys[2] = {};
    keys[0].type = keys[1].type = INPUT_KEYBOARD;
    keys[0].ki.wVk = keys[1].ki.wVk = 'K';
    keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ASSERT_EQ(2u, ::SendInput(2, keys, sizeof(INPUT)));
    EXPECT_TRUE(waitUntil([&] { return readFile(log) == "0x4B down\n0x4B up\n"; }, 5000))
        << readFile(log);
    focus.terminate();
}

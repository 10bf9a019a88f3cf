// A hold line's keys never stay down in the shipped Zapper.exe: pressed on the simulated
// remote control, they are released when the release report comes (once), when another
// button of the same collection is pressed, when the line's condition no longer holds at the
// release, when the session is locked, when the pressing device goes away, and when Zapper
// ends; pressed for the tile launcher's notification, when its handling ends. The keystrokes
// are seen by this process's low-level keyboard hook.
#include "ConditionWindow.h"
#include "HidSimControl.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;
constexpr char kHeld[] = "11v 50v";
constexpr char kReleased[] = "11v 50v 50^ 11^";
constexpr char kStopClicked[] = "53v 53^";
// The condition of the Pause line: a window of this class exists.
constexpr wchar_t kConditionWindowClass[] = L"KestrelHeldKeysWindow";
constexpr WPARAM kTvNotification = 0x0D67;

// How many keystrokes a description such as "11v 50v" names.
size_t strokesIn(const std::string& description) {
    return static_cast<size_t>(std::count(description.begin(), description.end(), ' ')) + 1;
}

void remote(const std::wstring& steps) {
    EXPECT_EQ(0u, runProgram(binPath(L"remote.exe"), steps, kTimeoutMs).value_or(0xFFFF))
        << "remote";
}

class HeldKeysOfZapper : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"RemoteSetting",
                                               {
                                                   L"Play,B0,C,1,0,0,0,0,,0,201,11&50",
                                                   L"Stop,B7,C,1,0,0,0,0,,0,200,53",
                                                   std::wstring(L"Pause,B1,C,1,0,0,404,0,") +
                                                       kConditionWindowClass + L",0,201,11&51",
                                                   L"TV,67,FF00,1,0,0,0,0,,0,201,11&54",
                                               }}});
        ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
        ASSERT_TRUE(keyboard_.installed());
        install_.bridgeScript("");
        install_.debugLog("Level=2\r\nDestination=3\r\nLogFile=" + logFile().string() + "\r\n");
        zapper_ = install_.start();
        window_ = ZapperInstall::waitUntilReady(30000);
        ASSERT_NE(nullptr, window_);
    }
    void TearDown() override {
        if (zapper_.running()) {
            install_.stop(zapper_);
        }
        zapper_registry::reset();
    }

    std::string keys(size_t count) { return keyboard_.describeOnceSeen(count, kTimeoutMs); }
    void pressPlay() {
        remote(L"press Play");
        ASSERT_EQ(kHeld, keys(2));
    }
    std::filesystem::path logFile() const { return install_.folder().path() / L"log.txt"; }
    // The messages of the log's lines about held keys, in order, errors included.
    std::vector<std::string> heldKeysLogged() const {
        std::vector<std::string> result;
        std::istringstream lines(readFile(logFile()));
        std::string line;
        while (std::getline(lines, line)) {
            if (!line.empty() && line.back() == '\r') {
                line.pop_back();
            }
            // " [TID: n] time: file(line):  [INF] (function): message"
            const size_t function = line.find("] (");
            const size_t message =
                function == std::string::npos ? std::string::npos : line.find("): ", function);
            if (message != std::string::npos &&
                line.find(" held keys: ", message) != std::string::npos) {
                result.push_back(line.substr(message + 3));
            }
        }
        return result;
    }
    // The log is written line by line while the test reads it: a read that meets a line
    // being written is tried again.
    void expectHeldKeysLogged(const std::vector<std::string>& expected) const {
        std::vector<std::string> logged;
        waitUntil(
            [&] {
                logged = heldKeysLogged();
                return logged == expected;
            },
            kTimeoutMs);
        EXPECT_EQ(expected, logged);
    }
    // What came after `seen`, up to the keystrokes of a click of Stop: nothing else may come
    // between.
    void expectOnlyStopAfter(const std::string& seen) {
        remote(L"click Stop");
        const std::string expected = seen + " " + kStopClicked;
        EXPECT_EQ(expected, keys(strokesIn(expected)));
    }

    ZapperInstall install_;
    ChildProcess zapper_;
    HWND window_ = nullptr;
    KeyboardRecorder keyboard_;
};

} // namespace

TEST_F(HeldKeysOfZapper, ReleasedAsUsualExactlyOnceEvenWhenTheSessionIsLockedLater) {
    pressPlay();
    remote(L"release Play");
    EXPECT_EQ(kReleased, keys(4));
    ::SendMessageW(window_, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    ::SendMessageW(window_, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    expectOnlyStopAfter(kReleased); // handled after the lock: no key-up came before it
}

TEST_F(HeldKeysOfZapper, SessionLockedInTheMiddleOfAHold) {
    pressPlay();
    ::PostMessageW(window_, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    EXPECT_EQ(kReleased, keys(4));
    // The release report that comes later finds nothing held: no key goes up a second time.
    ::PostMessageW(window_, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    remote(L"release Play");
    expectOnlyStopAfter(kReleased);
    expectHeldKeysLogged({"released 2 held keys: session locked or disconnected"});
}

TEST_F(HeldKeysOfZapper, AnotherButtonOfTheCollectionPressedInTheMiddleOfAHold) {
    // The release report stands for the latest press, Stop, which holds nothing: the press
    // of Stop has already let go of Play's keys.
    remote(L"press consumer:0xB0 press consumer:0xB7 release consumer");
    EXPECT_EQ(std::string(kReleased) + " " + kStopClicked, keys(6));
    expectOnlyStopAfter(std::string(kReleased) + " " + kStopClicked);
    expectHeldKeysLogged({"released 2 held keys: another button pressed"});
}

TEST_F(HeldKeysOfZapper, HoldLineWhoseConditionNoLongerHoldsAtTheRelease) {
    ConditionWindow condition(kConditionWindowClass);
    ASSERT_TRUE(condition.exists());
    remote(L"press consumer:0xB1");
    EXPECT_EQ("11v 51v", keys(2));
    // At the release no line of the button applies any more, yet its keys go up.
    condition.close();
    remote(L"release consumer");
    EXPECT_EQ("11v 51v 51^ 11^", keys(4));
    expectOnlyStopAfter("11v 51v 51^ 11^");
    expectHeldKeysLogged({"released 2 held keys: button released"});
}

TEST_F(HeldKeysOfZapper, HoldLineOfTheTileLaunchersNotification) {
    // No release report follows a notification: its line's keys go up when it has run.
    const UINT notifyMessage = ::RegisterWindowMessageW(L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13");
    ASSERT_TRUE(::PostMessageW(window_, notifyMessage, kTvNotification, 0));
    EXPECT_EQ("11v 54v 54^ 11^", keys(4));
    expectOnlyStopAfter("11v 54v 54^ 11^");
    expectHeldKeysLogged({"released 2 held keys: wake-up or notification handled"});
}

TEST_F(HeldKeysOfZapper, PressingDeviceUnpluggedInTheMiddleOfAHold) {
    pressPlay();
    const std::wstring plug = bin64Path(L"hidsim-install.exe");
    ASSERT_EQ(0u, runProgram(plug, L"remove consumer").value_or(99));
    EXPECT_EQ(kReleased, keys(4));
    ASSERT_EQ(0u, runProgram(plug, L"install").value_or(99));
    EXPECT_TRUE(zapper_.running());
}

TEST_F(HeldKeysOfZapper, ExitInTheMiddleOfAHold) {
    pressPlay();
    ASSERT_TRUE(install_.stop(zapper_));
    // The hook sees a synthesized key before SendInput returns, so the key-ups are there by
    // the time the process has ended.
    EXPECT_EQ(kReleased, describe(keyboard_.keys()));
}

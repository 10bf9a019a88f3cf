// A hold line's keys never stay down in the shipped Zapper.exe: pressed on the simulated
// remote control, they are released when the release report comes (once), when the session
// is locked, when the pressing device goes away, and when Zapper ends. The keystrokes are
// seen by this process's low-level keyboard hook.
#include "HidSimControl.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;
constexpr char kHeld[] = "11v 50v";
constexpr char kReleased[] = "11v 50v 50^ 11^";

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
                                               }}});
        ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
        ASSERT_TRUE(keyboard_.installed());
        install_.bridgeScript("");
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

    std::string keys(size_t count) {
        keyboard_.waitForCount(count, kTimeoutMs);
        return describe(keyboard_.keys());
    }
    void pressPlay() {
        remote(L"press Play");
        ASSERT_EQ(kHeld, keys(2));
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
    remote(L"click Stop"); // handled after the lock: no key-up came before it
    EXPECT_EQ(std::string(kReleased) + " 53v 53^", keys(6));
}

TEST_F(HeldKeysOfZapper, SessionLockedInTheMiddleOfAHold) {
    pressPlay();
    ::PostMessageW(window_, WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 0);
    EXPECT_EQ(kReleased, keys(4));
    // The release report that comes later finds nothing held: the line's own key-ups only.
    ::PostMessageW(window_, WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0);
    remote(L"release Play");
    EXPECT_EQ(std::string(kReleased) + " 50^ 11^", keys(6));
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

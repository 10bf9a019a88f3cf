// Wake-up codes at start and after a resume, on a hidden main window of this test with the
// stand-in hardware library beside this program. Pauses are recorded and return at once, so
// each path's sequence of waits is proved exactly without spending it; the dispatched lines
// press keys of their own, read back as the key sender's calls. The real-time counterparts,
// one per path, run Zapper.exe (WakeupTest.cpp).
#include "BridgeStandIn.h"
#include "LogCapture.h"
#include "RecordedWaits.h"
#include "RecordingKeySender.h"
#include "TestDispatcher.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kKeyMce = 0x41;      // wake-up code 0x90: 0xFFBC/0x88/0x6F
constexpr DWORD kKeyRecord = 0x52;   // 0x63: consumer Record 0xB2
constexpr DWORD kKeyTv = 0x54;       // 0x67: 0xFF00/1/0x67
constexpr DWORD kKeyVendor66 = 0x57; // 0x66: 0xFF00/1/0x66

constexpr DWORD kPoll = 3000;
constexpr DWORD kMaxDelayMs = 300000;

// "DelayAfterResume" in the machine root: absent, a number, or a text.
struct Delay {
    static Delay none() { return {}; }
    static Delay number(DWORD seconds) { return {seconds, nullptr}; }
    static Delay text(const wchar_t* value) { return {std::nullopt, value}; }

    std::optional<DWORD> seconds;
    const wchar_t* textValue = nullptr;
};

class WakeupSequence : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        recorded_waits::reset();
        clearSentKeyCalls();
        ASSERT_NE(nullptr, dispatcher_.window());
        ASSERT_TRUE(dispatcher_.setTable({
            L"MCE,6F,FFBC,88,0,0,0,0,,0,200,41",
            L"Record,B2,C,1,0,0,0,0,,0,200,52",
            L"TV,67,FF00,1,0,0,0,0,,0,200,54",
            L"W66,66,FF00,1,0,0,0,0,,0,200,57",
        }));
    }
    void TearDown() override {
        dispatcher_.bridge().unload();
        bridge_standin::remove(programFolder());
        zapper_registry::reset();
        recorded_waits::reset();
    }

    // The library loaded afresh, so that its firmware starts from this script.
    void firmware(const std::string& script) {
        bridge_standin::writeScript(programFolder(), script);
        dispatcher_.bridge().unload();
        ASSERT_EQ(1, dispatcher_.bridge().load());
        bridge_standin::clearCalls(programFolder());
    }

    static void delayAfterResume(const Delay& delay) {
        reg::setString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"CurrentVersion", L"1.0",
                       KEY_WOW64_32KEY);
        if (delay.seconds) {
            reg::setDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"DelayAfterResume",
                          *delay.seconds, KEY_WOW64_32KEY);
        } else if (delay.textValue) {
            reg::setString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"DelayAfterResume",
                           delay.textValue, KEY_WOW64_32KEY);
        }
    }

    // The first key of each line that ran.
    static std::vector<DWORD> keysPressed() {
        std::vector<DWORD> keys;
        for (const auto& call : sentKeyCalls()) {
            keys.push_back(call.front().virtualKey);
        }
        return keys;
    }

    static size_t calls(const std::string& prefix) {
        return bridge_standin::count(bridge_standin::calls(programFolder()), prefix);
    }

    CZapperDlg& window() { return dispatcher_.dialog(); }

    TestDispatcher dispatcher_{TestDispatcher::Window::Hidden};
};

// Ends a wait that would otherwise never end: the quit request the unlock wait must honour.
void CALLBACK quitOnTimer(HWND, UINT, UINT_PTR, DWORD) {
    ::PostQuitMessage(0);
}

} // namespace

TEST_F(WakeupSequence, StartUpPollsThenWaitsTheRegistryDelayOfItsCode) {
    struct Case {
        const char* what;
        const char* script; // nullptr: no library
        Delay delay;
        std::vector<DWORD> pauses;
        std::vector<DWORD> keys;
        bool cleared;
        std::vector<std::string> errors; // the ends of the ERR lines
    };
    const std::string missing = "Error Code: 0x80070002";
    const std::string notANumber = "Error Code: 0x8007065d";
    const std::string above = "DelayAfterResume 400 s is above 300 s: waiting 300 s";
    const std::string farAbove = "DelayAfterResume 4294967295 s is above 300 s: waiting 300 s";
    // The key is closed before the reader goes, whose own close then finds none: harmless.
    const std::string closedTwice = "Error Code: 0x80070006";
    const std::vector<DWORD> everyPoll(7, kPoll); // 3000 ms, then six polls 3000 ms apart
    const Case cases[] = {
        {"0x90: no registry delay",
         "WakeupCode=0x90\r\n",
         Delay::number(60),
         {kPoll},
         {kKeyMce},
         true,
         {}},
        {"0x66: no registry delay",
         "WakeupCode=0x66\r\n",
         Delay::number(60),
         {kPoll},
         {kKeyVendor66},
         true,
         {}},
        {"0x67 after DelayAfterResume",
         "WakeupCode=0x67\r\n",
         Delay::number(2),
         {kPoll, 2000},
         {kKeyTv},
         true,
         {closedTwice}},
        {"0x63 after two polls that were not ready",
         "WakeupNotReady=2\r\nWakeupCode=0x63\r\n",
         Delay::number(1),
         {kPoll, kPoll, kPoll, 1000},
         {kKeyRecord},
         true,
         {closedTwice}},
        {"0x10 is not acted on and stays pending",
         "WakeupCode=0x10\r\n",
         Delay::number(1),
         {kPoll},
         {},
         false,
         {}},
        {"no code is ever ready", "WakeupResult=0\r\n", Delay::number(1), everyPoll, {}, false, {}},
        {"without the library every poll fails",
         nullptr,
         Delay::number(1),
         everyPoll,
         {},
         false,
         {}},
        {"DelayAfterResume missing: no wait",
         "WakeupCode=0x67\r\n",
         Delay::none(),
         {kPoll},
         {kKeyTv},
         true,
         {missing, missing, closedTwice}},
        {"DelayAfterResume the text 60: taken as missing",
         "WakeupCode=0x67\r\n",
         Delay::text(L"60"),
         {kPoll},
         {kKeyTv},
         true,
         {notANumber, notANumber, closedTwice}},
        {"DelayAfterResume 400 s: 300 s",
         "WakeupCode=0x67\r\n",
         Delay::number(400),
         {kPoll, kMaxDelayMs},
         {kKeyTv},
         true,
         {above, closedTwice}},
        {"DelayAfterResume 0xFFFFFFFF: 300 s",
         "WakeupCode=0x67\r\n",
         Delay::number(0xFFFFFFFF),
         {kPoll, kMaxDelayMs},
         {kKeyTv},
         true,
         {farAbove, closedTwice}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zapper_registry::reset();
        delayAfterResume(c.delay);
        if (c.script) {
            firmware(c.script);
        } else {
            dispatcher_.bridge().unload();
        }
        recorded_waits::reset();
        clearSentKeyCalls();
        LogCapture log;

        EXPECT_EQ(c.keys.empty() ? 0 : 1, window().manageWakeupCode());
        EXPECT_EQ(c.pauses, recorded_waits::pauses());
        EXPECT_EQ(c.keys, keysPressed());
        if (c.script) {
            EXPECT_EQ(c.cleared ? 1u : 0u, calls("SYSBRIDGE_ClearWakeupCode"));
        }
        const auto errors = log.errors();
        ASSERT_EQ(c.errors.size(), errors.size());
        for (size_t i = 0; i < errors.size(); ++i) {
            const std::string& tail = c.errors[i];
            EXPECT_EQ(tail,
                      errors[i].substr(errors[i].size() - std::min(tail.size(), errors[i].size())));
        }
    }
}

TEST_F(WakeupSequence, RozurozIVRecordAfterResumeWaitsThreeSecondsNotTheRegistryDelay) {
    delayAfterResume(Delay::number(20));
    firmware("WakeupCode=0x63\r\nInstantTVError=0\r\n");
    // Also while the session is locked: this path does not wait for the unlock.
    window().OnSessionChange(WTS_SESSION_LOCK, 0);
    EXPECT_EQ(0, window().OnResumeWakeup(reinterpret_cast<WPARAM>(dispatcher_.window()), 0));
    EXPECT_EQ((std::vector<DWORD>{kPoll, 3000}), recorded_waits::pauses());
    EXPECT_EQ(std::vector<DWORD>{kKeyRecord}, keysPressed());
    EXPECT_EQ(1u, calls("SYSBRIDGE_GetWakeupCode"));
    EXPECT_EQ(1u, calls("SYSBRIDGE_ClearWakeupCode"));
}

TEST_F(WakeupSequence, LockedResumeWithoutTheResumeEventWaitsForTheUnlockWithoutSpinning) {
    // The window was made without Zapper's start-up: it has no resume event, as when the
    // event could not be created.
    ASSERT_EQ(nullptr, window().resumeEvent());
    delayAfterResume(Delay::number(1));
    firmware("WakeupCode=0x63\r\nInstantTVError=0x8000\r\n");
    window().OnSessionChange(WTS_SESSION_LOCK, 0);
    ASSERT_TRUE(::PostMessageW(dispatcher_.window(), WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 0));
    // A wait that fails at once and spins never ends by itself; the timer then ends it with a
    // quit request, which the wait honours by returning 1.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 5000, quitOnTimer);
    const LRESULT result =
        window().OnResumeWakeup(reinterpret_cast<WPARAM>(dispatcher_.window()), 0);
    ::KillTimer(nullptr, timer);
    MSG left;
    while (::PeekMessageW(&left, nullptr, 0, 0, PM_REMOVE)) {
    }
    EXPECT_EQ(0, result);
    EXPECT_EQ(0, window().sessionLocked());
    // The Rozuroz IV path polls and finds no event; after the unlock the ordinary path polls
    // again and waits "DelayAfterResume".
    EXPECT_EQ((std::vector<DWORD>{kPoll, kPoll, 1000}), recorded_waits::pauses());
    EXPECT_EQ(std::vector<DWORD>{kKeyRecord}, keysPressed());
}

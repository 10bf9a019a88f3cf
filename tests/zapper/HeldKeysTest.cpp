// The ledger of keys that hold lines pressed: a release that never comes does not leave them
// down, a release that comes late does not send them up twice, and a key-up the platform
// refuses is kept and sent again. Driven through the dispatcher and the report handler of a
// main window object that is never created as a window; the keystrokes are seen as the key
// sender's calls.
#include "BridgeStandIn.h"
#include "ButtonLine.h"
#include "ConditionWindow.h"
#include "LogCapture.h"
#include "RecordingKeySender.h"
#include "TestSupport.h"
#include "ZapperDlg.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

#include <functional>

using namespace testing_support;

namespace {

constexpr ButtonEvent kPlay{1, 0x000C, 0x0001, 0x00B0};
constexpr ButtonEvent kStop{1, 0x000C, 0x0001, 0x00B7};

std::vector<KeyStroke> strokes(std::initializer_list<DWORD> keys, bool up) {
    std::vector<KeyStroke> result;
    for (const DWORD key : keys) {
        result.push_back({key, up});
    }
    return result;
}

// The calls sent since the last clear, each in brackets: "[11v 50v][50^ 11^]".
std::string calls() {
    std::string text;
    for (const auto& call : sentKeyCalls()) {
        text += "[" + describe(call) + "]";
    }
    return text;
}

// The messages of the error lines logged since `log` began (the test program's log keeps
// errors only).
std::vector<std::string> errorsLogged(const LogCapture& log) {
    std::vector<std::string> result;
    for (const std::string& line : log.errors()) {
        const size_t function = line.find("[ERR] (");
        const size_t message = line.find("): ", function);
        result.push_back(message == std::string::npos ? line : line.substr(message + 3));
    }
    return result;
}

class HeldKeysLedger : public ::testing::Test {
protected:
    void SetUp() override {
        clearSentKeyCalls();
        for (const wchar_t* line : {
                 L"Play,B0,C,1,0,0,0,0,,0,201,5B&11|43", // hold: two chords
                 L"Stop,B7,C,1,0,0,0,0,,0,200,12&44",    // ordinary
             }) {
            auto button = std::make_unique<ButtonInfo>();
            ASSERT_TRUE(parseButtonLine(line, *button));
            window_->buttonTable().push_back(std::move(button));
        }
    }

    void press(const ButtonEvent& event = kPlay) {
        window_->setReleased(0);
        ASSERT_EQ(S_OK, window_->executeCommand(event));
    }
    void release() {
        window_->setReleased(1);
        ASSERT_EQ(S_OK, window_->executeCommand(kPlay));
        window_->setReleased(0);
    }
    // The calls sent after the first `skip`.
    std::vector<std::string> callsAfter(size_t skip) {
        std::vector<std::string> result;
        const auto calls = sentKeyCalls();
        for (size_t i = skip; i < calls.size(); ++i) {
            result.push_back(describe(calls[i]));
        }
        return result;
    }

    std::unique_ptr<CZapperDlg> window_ = std::make_unique<CZapperDlg>();
};

} // namespace

// Zapper's own end is proved on the real program (HeldKeysOfZapper.ExitInTheMiddleOfAHold).
TEST_F(HeldKeysLedger, EveryWayOutReleasesTheHeldKeysLastPressedFirstInOneCall) {
    struct Case {
        const char* what;
        void (*leave)(CZapperDlg&);
    };
    const Case cases[] = {
        {"lock", [](CZapperDlg& w) { w.OnSessionChange(WTS_SESSION_LOCK, 0); }},
        {"console disconnect", [](CZapperDlg& w) { w.OnSessionChange(WTS_CONSOLE_DISCONNECT, 0); }},
        {"remote disconnect", [](CZapperDlg& w) { w.OnSessionChange(WTS_REMOTE_DISCONNECT, 0); }},
        {"suspend", [](CZapperDlg& w) { w.OnPowerBroadcast(PBT_APMSUSPEND, 0); }},
        {"session end", [](CZapperDlg& w) { w.OnEndSession(TRUE, 0); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearSentKeyCalls();
        press();
        ASSERT_EQ(2u, sentKeyCalls().size()); // one call per chord, downs only
        c.leave(*window_);
        EXPECT_EQ(std::vector<std::string>{describe(strokes({0x43, 0x11, 0x5B}, true))},
                  callsAfter(2));
        EXPECT_TRUE(window_->heldKeys().empty());
        // Nothing is left to release a second time.
        c.leave(*window_);
        EXPECT_EQ(3u, sentKeyCalls().size());
        window_->OnSessionChange(WTS_SESSION_UNLOCK, 0);
    }
}

TEST_F(HeldKeysLedger, ReleaseReportEmptiesTheLedgerSoNothingIsReleasedTwice) {
    press();
    EXPECT_EQ((std::vector<std::uint16_t>{0x5B, 0x11, 0x43}), window_->heldKeys().keys());
    release();
    EXPECT_TRUE(window_->heldKeys().empty());
    window_->releaseHeldKeys(L"test");
    window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    // Two chords pressed, two released: exactly one key-up per key.
    EXPECT_EQ((std::vector<std::string>{
                  describe(strokes({0x5B, 0x11}, false)), describe(strokes({0x43}, false)),
                  describe(strokes({0x11, 0x5B}, true)), describe(strokes({0x43}, true))}),
              callsAfter(0));
}

TEST_F(HeldKeysLedger, OrdinaryLinesAndRepeatedPressesKeepNothingExtra) {
    press(kStop);
    EXPECT_TRUE(window_->heldKeys().empty());
    press();
    press(); // the remote repeats the press report while the button is down
    EXPECT_EQ((std::vector<std::uint16_t>{0x5B, 0x11, 0x43}), window_->heldKeys().keys());
    // An ordinary line that sends a held key's key-up leaves that key up.
    window_->buttonTable().clear();
    auto button = std::make_unique<ButtonInfo>();
    ASSERT_TRUE(parseButtonLine(L"Stop,B7,C,1,0,0,0,0,,0,200,11", *button));
    window_->buttonTable().push_back(std::move(button));
    press(kStop);
    EXPECT_EQ((std::vector<std::uint16_t>{0x5B, 0x43}), window_->heldKeys().keys());
}

TEST_F(HeldKeysLedger, RemovedDeviceReleasesOnlyTheKeysItsCollectionPressed) {
    HeldKeys ledger;
    int remote = 0;
    int buttons = 0;
    ledger.pressed({0x11, 0x41}, &remote);
    ledger.pressed({0x12}, &buttons);
    ledger.pressed({0x42}, &remote);
    EXPECT_EQ(0u, ledger.releaseDevice(nullptr).sent);
    const HeldKeys::Release released = ledger.releaseDevice(&remote);
    EXPECT_EQ(3u, released.sent);
    EXPECT_EQ(0u, released.kept);
    EXPECT_EQ((std::vector<std::uint16_t>{0x12}), ledger.keys());
    EXPECT_EQ(std::vector<std::string>{describe(strokes({0x42, 0x41, 0x11}, true))}, callsAfter(0));
}

TEST_F(HeldKeysLedger, ReleaseCountsWhatThePlatformTookAndKeepsTheRest) {
    HeldKeys ledger;
    int remote = 0;
    int buttons = 0;
    ledger.pressed({0x11, 0x50, 0x41}, &remote);
    {
        const KeyInputsRefused refused;
        const HeldKeys::Release released = ledger.releaseAll();
        EXPECT_EQ(0u, released.sent);
        EXPECT_EQ(3u, released.kept);
    }
    EXPECT_EQ((std::vector<std::uint16_t>{0x11, 0x50, 0x41}), ledger.refusedKeys());
    {
        const KeyInputsRefused cutShort(2);
        const HeldKeys::Release released = ledger.releaseRefused();
        EXPECT_EQ(2u, released.sent);
        EXPECT_EQ(1u, released.kept);
    }
    // Last pressed first: 0x41 and 0x50 went up, 0x11 is still down.
    EXPECT_EQ((std::vector<std::uint16_t>{0x11}), ledger.refusedKeys());
    // Pressed again, it is held for the new press and waits for that press's release.
    ledger.pressed({0x11}, &buttons);
    EXPECT_TRUE(ledger.refusedKeys().empty());
    EXPECT_EQ(0u, ledger.releaseRefused().sent);
    EXPECT_EQ(0u, ledger.releaseDevice(&remote).sent);
    EXPECT_EQ(1u, ledger.releaseDevice(&buttons).sent);
    EXPECT_EQ((std::vector<std::string>{describe(strokes({0x41, 0x50, 0x11}, true)),
                                        describe(strokes({0x41, 0x50, 0x11}, true)),
                                        describe(strokes({0x11}, true))}),
              callsAfter(0));
    EXPECT_TRUE(ledger.empty());
}

namespace {

// Reports of two collections, each its own device, through the report handler as OnWmInput
// hands them over once decoded.
class HeldKeysOfReports : public ::testing::Test {
protected:
    static constexpr ButtonEvent kPause{1, 0x000C, 0x0001, 0x00B1};
    static constexpr ButtonEvent kVendor{5, 0xFF00, 0x0001, 0x0045};
    // A release report as decoded: its collection and report id, button code 0.
    static constexpr ButtonEvent kConsumerUp{1, 0x000C, 0x0001, 0};
    static constexpr ButtonEvent kVendorUp{5, 0xFF00, 0x0001, 0};
    static constexpr wchar_t kConditionClass[] = L"KestrelHeldKeysLedgerWindow";

    void SetUp() override {
        clearSentKeyCalls();
        for (const std::wstring& line : {
                 std::wstring(L"Play,B0,C,1,0,0,0,0,,0,201,11&50"),
                 std::wstring(L"Stop,B7,C,1,0,0,0,0,,0,200,53"),
                 // holds while a window of kConditionClass exists
                 std::wstring(L"Pause,B1,C,1,0,0,404,0,") + kConditionClass + L",0,201,11&51",
                 std::wstring(L"Vendor,45,FF00,1,0,0,0,0,,0,200,45"),
                 std::wstring(L"MCE,6F,FFBC,88,0,0,0,0,,0,201,11&41"),
                 std::wstring(L"TV,67,FF00,1,0,0,0,0,,0,201,11&54"),
             }) {
            auto button = std::make_unique<ButtonInfo>();
            ASSERT_TRUE(parseButtonLine(line.c_str(), *button));
            window_->buttonTable().push_back(std::move(button));
        }
    }
    void TearDown() override {
        window_->bridge().unload();
        bridge_standin::remove(programFolder());
    }

    // What OnWmInput does with a report of `device` once decoded: a release when its button
    // code is 0.
    void report(ButtonEvent event, HANDLE device) {
        window_->setReleased(event.buttonCode == 0 ? 1 : 0);
        if (window_->prepareReport(S_OK, event, device)) {
            (void)window_->executeCommand(event);
        }
        window_->finishReport(S_OK, device);
        EXPECT_EQ(0, window_->released());
    }

    std::vector<std::uint16_t> held() const { return window_->heldKeys().keys(); }

    int consumerDevice_ = 0;
    int vendorDevice_ = 0;
    const HANDLE consumer_ = &consumerDevice_;
    const HANDLE vendor_ = &vendorDevice_;
    std::unique_ptr<CZapperDlg> window_ = std::make_unique<CZapperDlg>();
};

} // namespace

TEST_F(HeldKeysOfReports, PressOfAnotherButtonOfTheCollectionReleasesTheHeldKeysFirst) {
    const LogCapture log;
    report(kPlay, consumer_);
    report(kStop, consumer_);
    // The release stands for the latest press, Stop, whose line does not hold keys.
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v][50^ 11^][53v 53^]", calls());
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(errorsLogged(log).empty());
}

TEST_F(HeldKeysOfReports, ReleaseReleasesTheHeldKeysWhenTheConditionNoLongerHolds) {
    ConditionWindow condition(kConditionClass);
    ASSERT_TRUE(condition.exists());
    report(kPause, consumer_);
    ASSERT_EQ("[11v 51v]", calls());
    // The keys changed what the condition looks at: no line applies to the release.
    condition.close();
    const LogCapture log;
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 51v][51^ 11^]", calls());
    EXPECT_TRUE(held().empty());
    EXPECT_TRUE(errorsLogged(log).empty());
}

TEST_F(HeldKeysOfReports, OtherCollectionsLeaveTheHoldAloneUntilItsOwnReleaseComes) {
    report(kPlay, consumer_);
    report(kVendor, vendor_);
    report(kVendorUp, vendor_);
    EXPECT_EQ("[11v 50v][45v 45^]", calls());
    EXPECT_EQ((std::vector<std::uint16_t>{0x11, 0x50}), held());
    // This release does not fit the latest press (the vendor button's), so it runs nothing;
    // still its collection's button is up, and so are the keys it held.
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v][45v 45^][50^ 11^]", calls());
    EXPECT_TRUE(held().empty());
}

TEST_F(HeldKeysOfReports, RepeatedPressReportKeepsTheHold) {
    report(kPlay, consumer_);
    report(kPlay, consumer_);
    EXPECT_EQ("[11v 50v][11v 50v]", calls());
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v][11v 50v][50^ 11^]", calls());
    EXPECT_TRUE(held().empty());
}

TEST_F(HeldKeysOfReports, ReleaseAfterALockSendsNoSecondKeyUp) {
    report(kPlay, consumer_);
    window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    window_->OnSessionChange(WTS_SESSION_UNLOCK, 0);
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v][50^ 11^]", calls());
    // Only what the ledger still holds goes up: of the line's keys, the one that something
    // pressed again after the lock.
    clearSentKeyCalls();
    report(kPlay, consumer_);
    window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    window_->OnSessionChange(WTS_SESSION_UNLOCK, 0);
    window_->heldKeys().pressed({0x50}, consumer_);
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v][50^ 11^][50^]", calls());
}

// A lock handled while the release's key-ups wait in SendInput: each key goes up once, and the
// other way round, the release that comes while a lock's key-ups wait sends nothing again.
TEST_F(HeldKeysOfReports, ReleaseHandledInTheMiddleOfAnotherSendsNoSecondKeyUp) {
    report(kPlay, consumer_);
    {
        const HandledWhileSending lock([this] { window_->OnSessionChange(WTS_SESSION_LOCK, 0); });
        report(kConsumerUp, consumer_);
    }
    window_->OnSessionChange(WTS_SESSION_UNLOCK, 0);
    EXPECT_EQ("[11v 50v][50^ 11^]", calls());
    EXPECT_TRUE(held().empty());

    clearSentKeyCalls();
    report(kPlay, consumer_);
    {
        const HandledWhileSending release([this] { report(kConsumerUp, consumer_); });
        window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    }
    window_->OnSessionChange(WTS_SESSION_UNLOCK, 0);
    EXPECT_EQ("[11v 50v][50^ 11^]", calls());
    EXPECT_TRUE(held().empty());
}

TEST_F(HeldKeysOfReports, HoldLineOfAnEventWithoutDeviceReleasesWhenItsHandlingEnds) {
    struct Case {
        const char* what;
        std::string firmware;
        std::function<void(CZapperDlg&)> dispatch;
        const char* calls;
    };
    const Case cases[] = {
        {"tile launcher's notification", "", [](CZapperDlg& w) { w.OnTileNotify(0x0D67, 0); },
         "[11v 54v][54^ 11^]"},
        {"wake-up code", "WakeupCode=0x90\r\n",
         [](CZapperDlg& w) { EXPECT_EQ(1, w.manageWakeupCode()); }, "[11v 41v][41^ 11^]"},
        {"wake-up code of the Rozuroz IV path", "WakeupCode=0x67\r\n",
         [](CZapperDlg& w) { EXPECT_EQ(1, w.manageWakeupCodeForTVandREC()); },
         "[11v 54v][54^ 11^]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bridge_standin::writeScript(programFolder(), c.firmware);
        window_->bridge().unload();
        ASSERT_EQ(1, window_->bridge().load());
        clearSentKeyCalls();
        const LogCapture log;
        c.dispatch(*window_);
        EXPECT_EQ(c.calls, calls());
        EXPECT_TRUE(held().empty());
        EXPECT_TRUE(errorsLogged(log).empty());
    }
}

TEST_F(HeldKeysOfReports, RefusedKeyUpsAreKeptLoggedAsSuchAndSentAtTheUnlock) {
    KeyboardRecorder keyboard;
    ASSERT_TRUE(keyboard.installed());
    report(kPlay, consumer_);
    const LogCapture log;
    {
        const KeyInputsRefused lockScreen;
        window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    }
    EXPECT_EQ("[11v 50v][50^ 11^]", calls());
    EXPECT_EQ((std::vector<std::uint16_t>{0x11, 0x50}), window_->heldKeys().refusedKeys());
    const std::vector<std::string> refusedAtTheLock{
        "could not release 2 held keys: session locked or disconnected: kept to try again"};
    EXPECT_EQ(refusedAtTheLock, errorsLogged(log));
    window_->OnSessionChange(WTS_SESSION_UNLOCK, 0);
    EXPECT_EQ("[11v 50v][50^ 11^][50^ 11^]", calls());
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(refusedAtTheLock, errorsLogged(log));
    // The platform saw each key go down once and up once.
    EXPECT_TRUE(keyboard.waitForCount(4, 5000));
    EXPECT_EQ("11v 50v 50^ 11^", describe(keyboard.keys()));
    // The release report that follows finds nothing left to send.
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v][50^ 11^][50^ 11^]", calls());
}

TEST_F(HeldKeysOfReports, KeyUpsLeftUnsentAreSentAtTheNextReport) {
    report(kPlay, consumer_);
    const LogCapture log;
    {
        const KeyInputsRefused cutShort(1);
        window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    }
    EXPECT_EQ((std::vector<std::uint16_t>{0x11}), held());
    const std::vector<std::string> oneRefused{
        "could not release 1 held keys: session locked or disconnected: kept to try again"};
    EXPECT_EQ(oneRefused, errorsLogged(log));
    // Still locked: the next report of any device is the next chance.
    report(kVendor, vendor_);
    EXPECT_EQ("[11v 50v][50^ 11^][11^][45v 45^]", calls());
    EXPECT_TRUE(held().empty());
    EXPECT_EQ(oneRefused, errorsLogged(log));
}

TEST_F(HeldKeysOfReports, RefusedReleaseReportIsSentAgainAtTheNextPress) {
    report(kPlay, consumer_);
    const LogCapture log;
    {
        const KeyInputsRefused refused;
        report(kConsumerUp, consumer_);
    }
    // The line's own key-ups, then the ledger's for the device: both refused.
    EXPECT_EQ("[11v 50v][50^ 11^][50^ 11^]", calls());
    EXPECT_EQ((std::vector<std::uint16_t>{0x11, 0x50}), window_->heldKeys().refusedKeys());
    EXPECT_EQ(std::vector<std::string>{"could not release 2 held keys: button released: kept to "
                                       "try again"},
              errorsLogged(log));
    report(kStop, consumer_);
    EXPECT_EQ("[11v 50v][50^ 11^][50^ 11^][50^ 11^][53v 53^]", calls());
    EXPECT_TRUE(held().empty());
}

TEST_F(HeldKeysOfReports, KeyDownsTheRefusedPressNeverSentAreNotReleased) {
    {
        const KeyInputsRefused refused;
        report(kPlay, consumer_);
    }
    EXPECT_TRUE(held().empty());
    window_->OnSessionChange(WTS_SESSION_LOCK, 0);
    report(kConsumerUp, consumer_);
    EXPECT_EQ("[11v 50v]", calls());
}

// The ledger of keys that hold lines pressed: a release that never comes does not leave them
// down. Driven through the dispatcher of a main window object that is never created as a
// window; the keystrokes are seen as the key sender's calls.
#include "ButtonLine.h"
#include "RecordingKeySender.h"
#include "ZapperDlg.h"

#include <gtest/gtest.h>

#include <wtsapi32.h>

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
        {"Zapper ends", [](CZapperDlg& w) { w.releaseHeldKeys(L"test"); }},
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
    EXPECT_EQ(0u, ledger.releaseDevice(nullptr));
    EXPECT_EQ(3u, ledger.releaseDevice(&remote));
    EXPECT_EQ((std::vector<std::uint16_t>{0x12}), ledger.keys());
    EXPECT_EQ(std::vector<std::string>{describe(strokes({0x42, 0x41, 0x11}, true))}, callsAfter(0));
}

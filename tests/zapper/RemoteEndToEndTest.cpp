// Button presses on the simulated remote control reach the shipped Zapper.exe through the
// platform (HID device, Wine's HID class, raw input, WM_INPUT), and Zapper's keystrokes reach
// this process's keyboard hook. One Zapper runs for the scenarios below, in the order written.
#include "HidSimControl.h"
#include "RemoteButtons.h"
#include "KeyboardRecorder.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;

// Presses buttons with the remote tool, as a person would.
void remote(const std::wstring& steps) {
    EXPECT_EQ(0u, runProgram(binPath(L"remote.exe"), steps, kTimeoutMs).value_or(0xFFFF))
        << "remote";
}

class RemoteToZapper : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"RemoteSetting",
                                               {
                                                   L"Play,B0,C,1,0,0,0,0,,0,201,11&50",
                                                   L"Stop,B7,C,1,0,0,0,0,,0,200,53",
                                                   L"Start,D,FFBC,88,0,0,0,0,,0,200,47",
                                                   L"Guide,8D,FFBC,88,0,0,0,0,,0,100,"
                                                   L"Tunerdesk.exe /Guide",
                                                   L"ThreeD,90,FF00,1,0,0,0,0,,0,200,33",
                                                   L"Power,81,1,80,0,0,0,0,,0,200,59",
                                               }}});
        // Wine hands HID input, input-sink registrations included, only to a session whose
        // foreground thread has a focus window: the session's desktop stand-in provides one,
        // as the shell's desktop does on Windows.
        ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
        install_ = new ZapperInstall;
        install_->bridgeScript("");
        placeRecorder(install_->folder().path() / L"Tunerdesk.exe");
        zapper_ = new ChildProcess(install_->start());
        ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));
    }
    static void TearDownTestSuite() {
        install_->stop(*zapper_);
        delete zapper_;
        delete install_;
        zapper_registry::reset();
    }
    void SetUp() override {
        ASSERT_TRUE(zapper_->running());
        ASSERT_TRUE(keyboard_.installed());
        install_->clearBridgeCalls();
    }

    // Waits for `count` keystrokes in all and returns them.
    std::string keys(size_t count) { return keyboard_.describeOnceSeen(count, kTimeoutMs); }

    static ZapperInstall* install_;
    static ChildProcess* zapper_;
    KeyboardRecorder keyboard_;
};

ZapperInstall* RemoteToZapper::install_ = nullptr;
ChildProcess* RemoteToZapper::zapper_ = nullptr;

} // namespace

// First: Zapper has seen no press yet.
TEST_F(RemoteToZapper, ReleaseWithNoPressBeforeItDoesNothing) {
    remote(L"release consumer");
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    remote(L"click Stop");
    EXPECT_EQ("53v 53^", keys(2));
}

TEST_F(RemoteToZapper, PlayRunsItsHoldLineDownsOnPressUpsInReverseOnRelease) {
    remote(L"press Play");
    EXPECT_EQ("11v 50v", keys(2));
    remote(L"release Play");
    EXPECT_EQ("11v 50v 50^ 11^", keys(4));
}

// Each collection is a device of its own, whose reports may overtake another's: one at a time.
TEST_F(RemoteToZapper, OrdinaryLinesOnEachRegisteredCollection) {
    remote(L"click Stop");
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    remote(L"click Start");
    EXPECT_EQ("53v 53^ 47v 47^", keys(4));
}

TEST_F(RemoteToZapper, ReleaseOnAnotherCollectionDoesNothing) {
    remote(L"press Play");
    EXPECT_EQ("11v 50v", keys(2));
    remote(L"release ff00");
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    remote(L"release consumer");
    EXPECT_EQ("11v 50v 50^ 11^", keys(4));
}

TEST_F(RemoteToZapper, ThreeDButtonTogglesOncePerPressAndRunsItsLine) {
    remote(L"click 3D");
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    remote(L"click Stop"); // handled after the 3D button's press and release
    EXPECT_EQ("33v 33^ 53v 53^", keys(4));
    EXPECT_EQ(1u, install_->countBridgeCalls("SYSBRIDGE_Change3DState()"));
}

TEST_F(RemoteToZapper, CollectionZapperDidNotRegisterReachesNothing) {
    remote(L"click Power");
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    remote(L"click Stop");
    EXPECT_EQ("53v 53^", keys(2));
}

TEST_F(RemoteToZapper, GuideStartsTunerdeskBesideZapperAndLaterButtonsStillArrive) {
    const auto tunerdesk = install_->folder().path() / L"Tunerdesk.exe";
    remote(L"click Guide");
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(tunerdesk).size() == 1; }, kTimeoutMs));
    const RecorderRecord started = recorderRecords(tunerdesk)[0];
    EXPECT_EQ(L"\"" + tunerdesk.wstring() + L"\" /Guide", started.commandLine);

    // Zapper brought its own window to the front for the start; under Wine that leaves the
    // session without a foreground until the desktop takes it back.
    ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
    remote(L"click Stop");
    EXPECT_EQ("53v 53^", keys(2));
}

// Reports of every length from 0 to 64 bytes on each registered collection, injected through
// the devices' control channel: a device takes lengths up to its own report's only, Wine's HID
// class passes on whole reports only, and Zapper runs the line of each whole one. Nothing else
// reaches it, and later buttons still work.
TEST_F(RemoteToZapper, ReportsOfEveryLengthFrom0To64) {
    hidsim::Control control;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control.open());
    struct Device {
        khs_device_index index;
        std::vector<std::uint8_t> report; // a whole report of a button with a line
    };
    const Device devices[] = {
        {KHS_REMOTE_FFBC, {KHS_FFBC_REPORT_ID, 0x0D}},                   // Start
        {KHS_REMOTE_CONSUMER, {KHS_CONSUMER_REPORT_ID, 0xB7, 0x00}},     // Stop
        {KHS_REMOTE_FF00, {KHS_FF00_REPORT_ID, 0, 0, 0, 0, 0x90, 0, 0}}, // 3D
    };
    for (const Device& device : devices) {
        SCOPED_TRACE(khs_devices[device.index].name);
        ASSERT_EQ(hidsim::builtinFacts(device.index).longest_input_report, device.report.size());
        for (size_t length = 0; length <= KHS_MAX_REPORT_LENGTH; ++length) {
            // The report, then its bytes again for lengths past it.
            std::vector<std::uint8_t> bytes(KHS_MAX_REPORT_LENGTH);
            for (size_t i = 0; i < bytes.size(); ++i) {
                bytes[i] = device.report[i % device.report.size()];
            }
            const bool taken = control.inject(device.index, bytes.data(), length) == ERROR_SUCCESS;
            EXPECT_EQ(length >= 1 && length <= device.report.size(), taken) << "length " << length;
            ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
        }
    }
    remote(L"click Stop");
    EXPECT_EQ("47v 47^ 53v 53^ 33v 33^ 53v 53^", keys(8));
    EXPECT_EQ(1u, install_->countBridgeCalls("SYSBRIDGE_Change3DState()"));
}

// Two of the remote's devices unplugged while Zapper runs, then plugged in again: Zapper keeps
// running, the device still there keeps working, and the others work again once back.
TEST_F(RemoteToZapper, DevicesUnpluggedAndPluggedInAgainWhileZapperRuns) {
    const std::wstring plug = bin64Path(L"hidsim-install.exe");
    ASSERT_EQ(0u, runProgram(plug, L"remove consumer").value_or(99));
    ASSERT_EQ(0u, runProgram(plug, L"remove ff00").value_or(99));
    EXPECT_NE(0u, runProgram(binPath(L"remote.exe"), L"click Stop", kTimeoutMs).value_or(0))
        << "the consumer device is gone";
    remote(L"click Start");
    EXPECT_EQ("47v 47^", keys(2));
    EXPECT_TRUE(zapper_->running());

    ASSERT_EQ(0u, runProgram(plug, L"install").value_or(99));
    // Two devices: each has its own path through the HID class, so the order between them
    // holds only once the first one's reports are handed on.
    remote(L"click Stop");
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    remote(L"click 3D");
    EXPECT_EQ("47v 47^ 53v 53^ 33v 33^", keys(6));
    EXPECT_TRUE(zapper_->running());
}

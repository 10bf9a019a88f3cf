// A line tied to a device, through the shipped Zapper.exe's entry and the platform: the
// simulated remote control (VID_4B45&PID_5243) and an added device, Microsoft's reference
// receiver (sim/hid/devices/ms-mce-ffbc.hid, 045E:006D), send the same Start code on the same
// collection. The table ties a Start line to the remote before the general Start line.
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;
constexpr DWORD kInstallTimeoutMs = 60000;
constexpr wchar_t kReceiver[] = L"ms-mce-ffbc";

void remote(const std::wstring& steps) {
    EXPECT_EQ(0u, runProgram(binPath(L"remote.exe"), steps, kTimeoutMs).value_or(0xFFFF))
        << "remote " << testing::PrintToString(steps);
}

std::optional<DWORD> hidsimInstall(const std::wstring& arguments) {
    return runProgram(bin64Path(L"hidsim-install.exe"), arguments, kInstallTimeoutMs);
}

class DeviceLine : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        zapper_registry::writeMaster(
            L"1.0", {{L"RemoteSetting",
                      {
                          L"StartRemote,0D,FFBC,88,0,0,1000,0,VID_4B45&PID_5243,0,200,5B",
                          L"Start,0D,FFBC,88,0,0,0,0,,0,200,41",
                      }}});
        ASSERT_EQ(0u, hidsimInstall(L"add \"" + windowsPath(std::string(SIM_DEVICE_DIR) + "/") +
                                    kReceiver + L".hid\"")
                          .value_or(99));
        added_ = true;
        // Wine hands HID input only to a session whose foreground thread has a focus window:
        // the session's desktop stand-in provides one.
        ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
        install_.bridgeScript("");
        zapper_ = install_.start();
        ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));
        ASSERT_TRUE(keyboard_.installed());
    }
    void TearDown() override {
        if (zapper_.running()) {
            install_.stop(zapper_);
        }
        if (added_) {
            EXPECT_EQ(0u, hidsimInstall(std::wstring(L"remove ") + kReceiver).value_or(99));
        }
        zapper_registry::reset();
    }

    // Waits for `count` keystrokes in all and returns them.
    std::string keys(size_t count) { return keyboard_.describeOnceSeen(count, kTimeoutMs); }

    ZapperInstall install_;
    ChildProcess zapper_;
    KeyboardRecorder keyboard_;
    bool added_ = false;
};

} // namespace

// The remote's Start presses the Windows key; the receiver's Start runs the general line;
// and the remote's again its own, whichever device pressed last.
TEST_F(DeviceLine, TheRemotesStartRunsItsLineAnotherDevicesStartTheGeneralLine) {
    remote(L"click Start");
    EXPECT_EQ("5Bv 5B^", keys(2));
    remote(std::wstring(L"raw ") + kReceiver + L" 02-0D raw " + kReceiver + L" 02-00");
    EXPECT_EQ("5Bv 5B^ 41v 41^", keys(4));
    remote(L"click Start");
    EXPECT_EQ("5Bv 5B^ 41v 41^ 5Bv 5B^", keys(6));
}

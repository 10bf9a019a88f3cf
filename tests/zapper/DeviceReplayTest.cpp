// Real receivers' collections (sim/hid/devices/) replayed to the shipped Zapper.exe as devices
// of their own, with the report shapes their descriptors define. For each receiver: a press on
// a collection Zapper registers runs its line, the release lets go of the hold line's keys,
// and a report of its system-control collection, which Zapper does not register, does nothing.
// One Zapper runs for the receivers below.
#include "HidSimControl.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;
constexpr DWORD kInstallTimeoutMs = 60000;

// Each receiver's collections, one device file each.
const wchar_t* const kDevices[] = {
    L"ms-mce-ffbc",     L"ms-mce-system",   L"logitech-media", L"logitech-consumer",
    L"logitech-system", L"holtek-consumer", L"holtek-system",
};

using Report = std::vector<std::uint8_t>;

// A button of a collection Zapper registers, with a hold line whose key is `key`.
struct HoldButton {
    const wchar_t* device;
    Report press;
    Report release;
    const char* key;
};

struct Receiver {
    const char* name;
    std::vector<HoldButton> buttons;
    // A press and release on its system-control collection, which Zapper does not register.
    const wchar_t* systemDevice;
    Report systemPress;
    Report systemRelease;
};

void PrintTo(const Receiver& receiver, std::ostream* out) {
    *out << receiver.name;
}

std::optional<DWORD> hidsimInstall(const std::wstring& arguments) {
    return runProgram(bin64Path(L"hidsim-install.exe"), arguments, kInstallTimeoutMs);
}

class DeviceReplay : public ::testing::TestWithParam<Receiver> {
protected:
    static void SetUpTestSuite() {
        zapper_registry::reset();
        // A hold line per receiver's button, and lines for the system-control codes the
        // reports below carry, which Zapper never receives.
        zapper_registry::writeMaster(L"1.0", {{L"ReplaySetting",
                                               {
                                                   L"MceStart,D,FFBC,88,0,0,0,0,,0,201,41",
                                                   L"RecordedTV,48,FFBC,88,0,0,0,0,,0,201,42",
                                                   L"Home,223,C,1,0,0,0,0,,0,201,43",
                                                   L"Mute,E2,C,1,0,0,0,0,,0,201,44",
                                                   L"SleepBit,2,1,80,0,0,0,0,,0,200,45",
                                                   L"SleepIndex,1,1,80,0,0,0,0,,0,200,46",
                                               }}});
        std::wstring arguments = L"add";
        for (const wchar_t* device : kDevices) {
            arguments +=
                L" \"" + windowsPath(std::string(SIM_DEVICE_DIR) + "/") + device + L".hid\"";
        }
        ASSERT_EQ(0u, hidsimInstall(arguments).value_or(99));
        // Wine hands HID input only to a session whose foreground thread has a focus window:
        // the session's desktop stand-in provides one.
        ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
        install_ = new ZapperInstall;
        install_->bridgeScript("");
        zapper_ = new ChildProcess(install_->start());
        ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));
    }
    static void TearDownTestSuite() {
        if (zapper_) {
            install_->stop(*zapper_);
        }
        delete zapper_;
        delete install_;
        std::wstring arguments = L"remove";
        for (const wchar_t* device : kDevices) {
            arguments += std::wstring(L" ") + device;
        }
        EXPECT_EQ(0u, hidsimInstall(arguments).value_or(99));
        zapper_registry::reset();
    }
    void SetUp() override {
        ASSERT_NE(nullptr, zapper_);
        ASSERT_TRUE(zapper_->running());
        ASSERT_TRUE(keyboard_.installed());
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.open());
    }

    // One report of an added device, which must be as long as its descriptor makes a report
    // of that id.
    void send(const wchar_t* device, const Report& report) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(device)));
        khs_status status = {};
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.status(status));
        const auto slot = hidsim::findDevice(status, device);
        ASSERT_TRUE(slot.has_value());
        ASSERT_EQ(khs_input_report_length(&status.devices[*slot].facts, report[0]), report.size());
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  control_.inject(*slot, report.data(), report.size()));
    }

    // Waits for `count` keystrokes in all and returns them.
    std::string keys(size_t count) { return keyboard_.describeOnceSeen(count, kTimeoutMs); }

    static ZapperInstall* install_;
    static ChildProcess* zapper_;
    KeyboardRecorder keyboard_;
    hidsim::Control control_;
};

ZapperInstall* DeviceReplay::install_ = nullptr;
ChildProcess* DeviceReplay::zapper_ = nullptr;

} // namespace

// For each button: the press puts the hold line's key down, the release lets go of it. Then a
// press and release on the system-control collection, handed to raw input before the first
// button once more: only that button's keys come.
TEST_P(DeviceReplay, PressRunsReleaseReleasesSystemControlDoesNothing) {
    const Receiver& receiver = GetParam();
    for (const HoldButton& button : receiver.buttons) {
        SCOPED_TRACE(button.key);
        keyboard_.clear();
        send(button.device, button.press);
        EXPECT_EQ(std::string(button.key) + "v", keys(1));
        send(button.device, button.release);
        EXPECT_EQ(std::string(button.key) + "v " + button.key + "^", keys(2));
    }

    keyboard_.clear();
    send(receiver.systemDevice, receiver.systemPress);
    send(receiver.systemDevice, receiver.systemRelease);
    ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
    const HoldButton& button = receiver.buttons.front();
    send(button.device, button.press);
    send(button.device, button.release);
    EXPECT_EQ(std::string(button.key) + "v " + button.key + "^", keys(2));
}

// The receivers, with the report shapes their descriptors define.
INSTANTIATE_TEST_SUITE_P(
    Receivers, DeviceReplay,
    ::testing::Values(
        // Microsoft's reference receiver: Start on its 0xFFBC collection (an 8-bit array whose
        // logical maximum of 1 the code exceeds, as the reference descriptor has it); Sleep.
        Receiver{"MicrosoftReference",
                 {{L"ms-mce-ffbc", {0x02, 0x0D}, {0x02, 0x00}, "41"}},
                 L"ms-mce-system",
                 {0x03, 0x02},
                 {0x03, 0x00}},
        // A Logitech receiver: Recorded TV on its own 0xFFBC collection; AC Home held with
        // Volume Up in the second slot of its 16-bit consumer array, where Zapper reads the
        // first; Sleep.
        Receiver{"LogitechUnifying",
                 {{L"logitech-media", {0x08, 0x48}, {0x08, 0x00}, "42"},
                  {L"logitech-consumer",
                   {0x03, 0x23, 0x02, 0xE9, 0x00},
                   {0x03, 0x00, 0x00, 0x00, 0x00},
                   "43"}},
                 L"logitech-system",
                 {0x04, 0x01},
                 {0x04, 0x00}},
        // A Holtek keyboard: Mute on its consumer collection (one 16-bit usage); Sleep.
        Receiver{"HoltekKeyboard",
                 {{L"holtek-consumer", {0x02, 0xE2, 0x00}, {0x02, 0x00, 0x00}, "44"}},
                 L"holtek-system",
                 {0x01, 0x02},
                 {0x01, 0x00}}),
    [](const ::testing::TestParamInfo<Receiver>& receiver) {
        return std::string(receiver.param.name);
    });

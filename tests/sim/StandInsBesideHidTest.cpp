// The LCD and platform driver stand-ins while simulated HID devices come and go: adding and
// removing devices (hidsim-install add, remove) changes nothing for the other drivers of the
// session. Each stand-in is scripted first; a driver that stopped, or started again and so
// forgot its script, fails the check as surely as one that is gone.
#include "LcdSim.h"
#include "PltSvcSim.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kInstallTimeoutMs = 60000;

// A receiver's collections, each added as a device of its own, as the replay tests add them.
const wchar_t* const kDevices[] = {L"ms-mce-ffbc", L"ms-mce-system", L"logitech-media",
                                   L"holtek-consumer"};

// What the stand-ins are scripted with, far from their defaults.
const lcdsim::Brightness kScriptedBrightness = {1, 37, 13};
const pltsim::Answer kScriptedAnswer = {0xF300, 0x14E, 0x1234, 0x5A5A};

std::optional<DWORD> hidsimInstall(const std::wstring& arguments) {
    return runProgram(bin64Path(L"hidsim-install.exe"), arguments, kInstallTimeoutMs);
}

class StandInsBesideTheHidDevices : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lcd_.valid()) << "the LCD stand-in does not answer, error " << lcd_.openError();
        ASSERT_TRUE(platform_.valid())
            << "the platform driver stand-in does not answer, error " << platform_.openError();
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), lcd_.reset());
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), platform_.reset());
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), lcd_.setCurrent(kScriptedBrightness));
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), platform_.setAnswer(kScriptedAnswer));
    }

    void TearDown() override {
        if (added_) {
            (void)hidsimInstall(removeArguments());
        }
        // Through new handles: those of the test may belong to a driver that is gone.
        const lcdsim::Controller lcd = lcdsim::Controller::open();
        const pltsim::Controller platform = pltsim::Controller::open();
        if (lcd.valid()) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), lcd.reset());
        }
        if (platform.valid()) {
            EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), platform.reset());
        }
    }

    static std::wstring addArguments() {
        std::wstring arguments = L"add";
        for (const wchar_t* device : kDevices) {
            arguments +=
                L" \"" + windowsPath(std::string(SIM_DEVICE_DIR) + "/") + device + L".hid\"";
        }
        return arguments;
    }

    static std::wstring removeArguments() {
        std::wstring arguments = L"remove";
        for (const wchar_t* device : kDevices) {
            arguments += std::wstring(L" ") + device;
        }
        return arguments;
    }

    // Both public devices open as their clients open them and answer as scripted.
    static void expectScriptedAnswers() {
        const lcdsim::Client lcd = lcdsim::Client::open();
        ASSERT_TRUE(lcd.valid()) << "\\\\.\\LCD: error " << lcd.openError();
        lcdsim::Brightness current;
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), lcd.queryCurrent(current));
        EXPECT_EQ(int{kScriptedBrightness.ac}, int{current.ac});
        EXPECT_EQ(int{kScriptedBrightness.dc}, int{current.dc});

        const UniqueFileHandle platform(
            ::CreateFileW(PLTSIM_PUBLIC_PATH, GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(platform.valid()) << "\\\\.\\PLTSVC: error " << ::GetLastError();
        std::array<std::uint32_t, PLTSVC_BLOCK_WORDS> block = {kScriptedAnswer.function,
                                                               kScriptedAnswer.item};
        DWORD returned = 0;
        ASSERT_TRUE(::DeviceIoControl(platform.get(), PLTSVC_IOCTL, block.data(), PLTSVC_BLOCK_SIZE,
                                      block.data(), PLTSVC_BLOCK_SIZE, &returned, nullptr))
            << ::GetLastError();
        EXPECT_EQ(kScriptedAnswer.status, block[PLTSVC_WORD_FUNCTION]);
        EXPECT_EQ(kScriptedAnswer.value, block[PLTSVC_WORD_VALUE]);
    }

    bool added_ = false;
    lcdsim::Controller lcd_ = lcdsim::Controller::open();
    pltsim::Controller platform_ = pltsim::Controller::open();
};

} // namespace

TEST_F(StandInsBesideTheHidDevices, KeepRunningWhileDevicesAreAddedAndRemoved) {
    added_ = true;
    ASSERT_EQ(0u, hidsimInstall(addArguments()).value_or(99));
    {
        SCOPED_TRACE("after the devices were added");
        expectScriptedAnswers();
    }
    ASSERT_EQ(0u, hidsimInstall(removeArguments()).value_or(99));
    added_ = false;
    {
        SCOPED_TRACE("after the devices were removed");
        expectScriptedAnswers();
    }
}

// The device condition: a line tied to the device that sent the report, by its vendor and
// product ids. First the condition of a record against a device's ids, then through the
// dispatcher: the ids go with the report being handled and no further, and an event that no
// device sent (a wake-up code, the tile launcher's notification) meets the condition without
// one. A line that applies runs no command, so the dispatcher answers S_OK when it applies and
// 0x4000FF04 when not.
#include "Conditions.h"
#include "LineMatch.h"
#include "TestDispatcher.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>

namespace {

constexpr DeviceId kRemote{0x4B45, 0x5243};
constexpr DeviceId kMceReceiver{0x045E, 0x006D};
constexpr wchar_t kRemoteText[] = L"VID_4B45&PID_5243";

CmdInfo deviceRecord(const std::wstring& text, DWORD mode) {
    CmdInfo record;
    record.Condition = kDeviceConditionBit;
    record.ConditionMode = mode;
    std::wcsncpy(record.ConditionParam, text.c_str(), kConditionParamChars - 1);
    return record;
}

} // namespace

TEST(DeviceCondition, HoldsForTheNamedDeviceNegatedForAnyOtherAndForNone) {
    struct Case {
        const char* what;
        std::wstring text;
        DWORD mode;
        std::optional<DeviceId> device;
        bool holds;
    };
    const Case cases[] = {
        {"the device named", kRemoteText, 0, kRemote, true},
        {"named in small letters", L"vid_4b45&pid_5243", 0, kRemote, true},
        {"another device", kRemoteText, 0, kMceReceiver, false},
        {"the same vendor, another product", kRemoteText, 0, DeviceId{0x4B45, 0x5244}, false},
        {"the same product, another vendor", kRemoteText, 0, DeviceId{0x4B46, 0x5243}, false},
        {"no device", kRemoteText, 0, std::nullopt, false},
        {"negated, the device named", kRemoteText, 1, kRemote, false},
        {"negated, another device", kRemoteText, 1, kMceReceiver, true},
        {"negated, no device", kRemoteText, 1, std::nullopt, true},
        {"ConditionMode 2 negates nothing", kRemoteText, 2, kRemote, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CmdInfo record = deviceRecord(c.text, c.mode);
        const DeviceId* device = c.device ? &*c.device : nullptr;
        ConditionWitness saw;
        EXPECT_EQ(c.holds ? 1 : 0, recordConditionHolds(&record, nullptr, device, &saw));
        EXPECT_TRUE(saw.deviceAsked);
        EXPECT_EQ(c.device.has_value(), saw.deviceKnown);
        if (c.device) {
            EXPECT_EQ(*c.device, saw.device);
        }
        EXPECT_FALSE(saw.discAsked || saw.windowAsked || saw.instantTVAsked);
    }
}

// A text that names no device as VID_xxxx&PID_yyyy is refused by the condition, which then
// never holds, negated or not, whichever device sent the report.
TEST(DeviceCondition, TextThatNamesNoDeviceNeverHolds) {
    const wchar_t* const texts[] = {
        L"",
        L"VID_4B45",
        L"VID_4B45&PID_524",
        L"VID_4B45&PID_52430",
        L"VID_4B45&PID_5243 ",
        L" VID_4B45&PID_5243",
        L"VID_4B45,PID_5243",
        L"VID_4G45&PID_5243",
        L"PID_5243&VID_4B45",
        L"4B45:5243",
    };
    for (const wchar_t* text : texts) {
        for (DWORD mode : {0u, 1u}) {
            SCOPED_TRACE(testing::PrintToString(std::wstring(text)) + " mode " +
                         std::to_string(mode));
            CmdInfo record = deviceRecord(text, mode);
            DeviceCondition condition(&kRemote);
            EXPECT_EQ(kDeviceIdUnreadable, condition.setCmdInfo(&record));
            EXPECT_EQ(0, condition.isMatch());
            EXPECT_EQ(0, recordConditionHolds(&record, nullptr, &kRemote));
            EXPECT_EQ(0, recordConditionHolds(&record, nullptr, &kMceReceiver));
            EXPECT_EQ(0, recordConditionHolds(&record, nullptr, nullptr));
        }
    }
    // The text the checker names a device with is the text the condition reads.
    DeviceId read;
    ASSERT_TRUE(readDeviceId(deviceIdText(kMceReceiver), read));
    EXPECT_EQ(kMceReceiver, read);
    EXPECT_EQ(L"VID_045E&PID_006D", deviceIdText(kMceReceiver));
}

// The ids of the report's device decide while that report is handled; a wake-up code or
// notification handled meanwhile has none, and once the report is handled they are gone.
TEST(DeviceCondition, TheReportsDeviceDecidesAndGoesWithTheReport) {
    TestDispatcher dispatcher;
    CZapperDlg& dialog = dispatcher.dialog();
    const HANDLE remote = reinterpret_cast<HANDLE>(std::uintptr_t{0x1001});
    const HANDLE receiver = reinterpret_cast<HANDLE>(std::uintptr_t{0x1002});
    for (DWORD mode : {0u, 1u}) {
        SCOPED_TRACE(mode == 1 ? "negated" : "as written");
        const HRESULT holds = mode == 1 ? kNoMatchingLine : S_OK;
        const HRESULT fails = mode == 1 ? S_OK : kNoMatchingLine;
        ASSERT_TRUE(dispatcher.setTable(
            {tableLine({TestRecord().when(kDeviceConditionBit, mode, kRemoteText)})}));

        ButtonEvent event = kTestButton;
        ASSERT_TRUE(dialog.prepareReport(S_OK, event, remote, kRemote));
        EXPECT_EQ(holds, dialog.executeCommand(event));
        EXPECT_EQ(fails, dialog.dispatchSynthesized(kTestButton));
        EXPECT_EQ(holds, dialog.executeCommand(event));
        dialog.finishReport(S_OK, remote);
        EXPECT_EQ(fails, dialog.executeCommand(kTestButton));

        event = kTestButton;
        ASSERT_TRUE(dialog.prepareReport(S_OK, event, receiver, kMceReceiver));
        EXPECT_EQ(fails, dialog.executeCommand(event));
        dialog.finishReport(S_OK, receiver);
    }
}

// The Rozuroz IV condition through the dispatcher, with the stand-in hardware library beside
// this program answering the firmware's error code. A line that applies runs no command, so
// the dispatcher answers S_OK when it applies and 0x4000FF04 when not.
#include "BridgeStandIn.h"
#include "Conditions.h"
#include "LineMatch.h"
#include "TestDispatcher.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using testing_support::programFolder;

namespace {

constexpr char kAsk[] = "SYSBRIDGE_GetInstantTVParam";

class RozurozIVCondition : public ::testing::Test {
protected:
    void SetUp() override { bridge_standin::remove(programFolder()); }
    void TearDown() override {
        dispatcher_.bridge().unload();
        bridge_standin::remove(programFolder());
    }

    // The library loaded afresh with this script; what it lacks is decided at load.
    void loadBridge(const std::string& script) {
        bridge_standin::writeScript(programFolder(), script);
        dispatcher_.bridge().unload();
        ASSERT_EQ(1, dispatcher_.bridge().load());
        // The call log is cleared after the load, so counts taken later cover only the checks and
        // not the load itself.
        bridge_standin::clearCalls(programFolder());
    }

    // Builds a one-line table whose single record carries the condition and ConditionMode, then
    // presses: S_OK means the line applied, kNoMatchingLine means it did not.
    HRESULT check(DWORD condition, DWORD mode = 0) {
        EXPECT_TRUE(dispatcher_.setTable({tableLine({TestRecord().when(condition, mode)})}));
        return dispatcher_.press();
    }

    TestDispatcher dispatcher_;
};

// The script gives the error code as four hex digits and a fixed service id of 0x21, which the
// witness test expects back as serviceId.
std::string errorScript(WORD errorCode) {
    char text[64] = {};
    std::snprintf(text, sizeof text, "InstantTVError=0x%04X\r\nInstantTVService=0x21\r\n",
                  errorCode);
    return text;
}

} // namespace

TEST_F(RozurozIVCondition, SubTestBitsAgainstTheFirmwaresErrorCode) {
    struct Case {
        DWORD condition;
        DWORD mode;
        WORD errorCode;
        bool applies;
    };
    // Traced through the rows: 0x801 applies only with error code 0x8000, 0x802 only with 0x8D50,
    // 0x804 whenever the code is neither of those, 0x807 whatever the code, and 0x800 never; mode
    // 1 rows give the same answers as mode 0.
    const Case cases[] = {
        {0x801, 0, 0x8000, true},
        {0x801, 0, 0x8D50, false},
        {0x801, 0, 0x0000, false},
        {0x802, 0, 0x8D50, true},
        {0x802, 0, 0x8000, false},
        {0x802, 0, 0x0000, false},
        {0x804, 0, 0x0000, true},
        {0x804, 0, 0x1234, true},
        {0x804, 0, 0x8000, false},
        {0x804, 0, 0x8D50, false},
        {0x807, 0, 0x0000, true},
        {0x807, 0, 0x8000, true},
        {0x807, 0, 0x8D50, true},
        {0x807, 0, 0x1234, true},
        {0x800, 0, 0x0000, false},
        {0x800, 0, 0x8000, false},
        {0x800, 0, 0x8D50, false},
        // ConditionMode does not negate this condition.
        {0x801, 1, 0x8000, true},
        {0x801, 1, 0x0000, false},
        {0x804, 1, 0x0000, true},
        {0x800, 1, 0x8000, false},
    };
    loadBridge("");
    for (const Case& c : cases) {
        char what[96] = {};
        std::snprintf(what, sizeof what, "Condition 0x%lX, ConditionMode %lu, error code 0x%04X",
                      static_cast<unsigned long>(c.condition), static_cast<unsigned long>(c.mode),
                      c.errorCode);
        SCOPED_TRACE(what);
        // The library is loaded once and the script is rewritten for each case without reloading,
        // so each case's error code is picked up when the firmware is asked.
        bridge_standin::writeScript(programFolder(), errorScript(c.errorCode));
        bridge_standin::clearCalls(programFolder());
        EXPECT_EQ(c.applies ? S_OK : kNoMatchingLine, check(c.condition, c.mode));
        // The firmware is asked afresh at every check, whatever the bits.
        EXPECT_EQ(1u, bridge_standin::count(bridge_standin::calls(programFolder()), kAsk));
    }
}

// With the export missing, the pointer is null and the firmware is never asked; the event then
// counts as active, so 0x804 applies while 0x801 and 0x802 do not.
TEST_F(RozurozIVCondition, WithoutTheExportTheEventReadsAsActive) {
    loadBridge(errorScript(0x8000) + "Missing=SYSBRIDGE_GetInstantTVParam\r\n");
    ASSERT_EQ(nullptr, dispatcher_.bridge().SYSBRIDGE_GetInstantTVParam);
    EXPECT_EQ(S_OK, check(0x804));
    EXPECT_EQ(kNoMatchingLine, check(0x801));
    EXPECT_EQ(kNoMatchingLine, check(0x802));
    EXPECT_EQ(0u, bridge_standin::count(bridge_standin::calls(programFolder()), kAsk));
}

// With a witness, the condition tells what the library answered; its verdict is the same.
TEST_F(RozurozIVCondition, TellsAWitnessWhatTheLibraryAnswered) {
    struct Case {
        std::string script;
        bool answers;
        WORD errorCode;
        bool applies; // Condition 0x804: active
    };
    const Case cases[] = {
        {errorScript(0x8000), true, 0x8000, false},
        {errorScript(0x8D50), true, 0x8D50, false},
        {errorScript(0x1234), true, 0x1234, true},
        {"Missing=SYSBRIDGE_GetInstantTVParam\r\n", false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ASSERT_NO_FATAL_FAILURE(loadBridge(c.script));
        CmdInfo record;
        // The two named bits together make the active check, so a row applies only when the error
        // code is neither 0x8000 nor 0x8D50, or when the export is missing.
        record.Condition = kInstantTVConditionBit | kInstantTVActiveBit;
        ConditionWitness saw;
        EXPECT_EQ(c.applies ? 1 : 0,
                  recordConditionHolds(&record, &dispatcher_.bridge(), nullptr, &saw));
        // The same check without a witness must give the same verdict.
        EXPECT_EQ(c.applies ? 1 : 0, recordConditionHolds(&record, &dispatcher_.bridge(), nullptr));
        EXPECT_TRUE(saw.instantTVAsked);
        // Only the Rozuroz IV query is marked; the disc and window flags stay false.
        EXPECT_FALSE(saw.discAsked || saw.windowAsked);
        EXPECT_EQ(c.answers, saw.bridgeAnswers);
        EXPECT_EQ(c.errorCode, saw.errorCode);
        // When the export is missing, both errorCode and serviceId stay 0.
        EXPECT_EQ(c.answers ? 0x21 : 0, saw.serviceId);
    }
}

// The explanation's verdicts in process, on tables whose lines have no condition, so that
// nothing of the machine's state takes part: a table Zapper refuses at its start.
#include "Explain.h"
#include "Findings.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tablecheck;

namespace {

constexpr ButtonId kStop{0x000C, 0x0001, 0x00B7};
constexpr wchar_t kStopLine[] = L"Stop,B7,C,1,0,0,0,0,,0,200,B2\n";

} // namespace

// Each fault that ends Zapper's start: the explanation says so and why, and nothing runs,
// although the button's own line is fine.
TEST(ExplainRefusedTable, ZapperDoesNotStartAndNoLineRuns) {
    struct Case {
        const char* what;
        std::wstring text;
        const wchar_t* where;
        std::wstring why;
    };
    const std::wstring longLine = L"Long,8D,FFBC,88,0,0,0,0,,0,200," + std::wstring(250, L'4');
    const std::wstring longSet(64 - 7, L'L');
    const Case cases[] = {
        {"a line over the store's data limit",
         L"[RemoteSetting] = 1\n" + std::wstring(kStopLine) + longLine + L"\n", L"table.txt:3",
         L"the line has 281 characters, over the limit of 255"},
        {"a set name over its limit",
         L"[" + longSet + L"Setting] = 1\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n[RemoteSetting] = 1\n" +
             kStopLine,
         L"table.txt:1",
         L"the set name \"" + longSet + L"Setting\" has 64 characters, over the limit of 63"},
        {"an active set without its key",
         L"[EmptySetting] = 1\n[RemoteSetting] = 1\n" + std::wstring(kStopLine), L"table.txt:1",
         L"the active set \"EmptySetting\" has no lines"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        const Explanation explained =
            explainButton(cleanTable(test.text), Source::file, kStop, false, machine);
        EXPECT_EQ(ButtonOutcome::zapperDoesNotStart, explained.outcome);
        EXPECT_TRUE(explained.lines.empty());
        const std::wstring text = explanationText(explained);
        expectIn(text, L"Zapper does not start with this table");
        expectIn(text, std::wstring(test.where) + L": ");
        expectIn(text, test.why);
        EXPECT_EQ(std::wstring::npos, text.find(L"runs")) << testing::PrintToString(text);
    }
}

// Loading a user's copy opens its sets by name and enumerates no subkey: a long name of a set
// that is off stops only a copy of the master, never the load of the copy itself, nor that of
// the master under the machine's policy.
TEST(ExplainRefusedTable, ALongSubkeyNameStopsOnlyACopy) {
    Key root = cleanTable(L"[RemoteSetting] = 1\n" + std::wstring(kStopLine));
    Key off;
    off.name = std::wstring(64, L'N');
    off.where = L"off";
    off.values.push_back(stringValue(L"Line001", kStopLine, L"off\\Line001"));
    root.subkeys.push_back(off);

    const std::vector<Finding> copied = startupRefusals(root, Source::file);
    ASSERT_EQ(1u, copied.size()) << describe(copied);
    EXPECT_EQ(FindingKind::keyNameOverLimit, copied[0].kind);
    EXPECT_TRUE(startupRefusals(root, Source::machine).size() == 1u);
    const std::vector<Finding> loaded = startupRefusals(root, Source::user);
    EXPECT_TRUE(loaded.empty()) << describe(loaded);
    // Under the machine's policy Zapper loads the master as it loads a copy, and copies it to no
    // one: a master without a version is no fault there either.
    const std::vector<Finding> underPolicy = startupRefusals(root, Source::machineUnderPolicy);
    EXPECT_TRUE(underPolicy.empty()) << describe(underPolicy);
    const auto versionMissed = [&root](Source source) {
        for (const Finding& finding : allFindings(checkTable(root, source, L"", {}))) {
            if (finding.kind == FindingKind::noVersion) {
                return true;
            }
        }
        return false;
    };
    EXPECT_TRUE(versionMissed(Source::machine));
    EXPECT_FALSE(versionMissed(Source::machineUnderPolicy));

    FakeMachine machine;
    const Explanation explained = explainButton(root, Source::user, kStop, false, machine);
    EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome)
        << testing::PrintToString(explanationText(explained));
}

// Lines named ContentsSelect, in any case, are skipped on a machine that Zapper's machine
// table lists, and loaded elsewhere; the verdict names the machine and its table.
TEST(ExplainContentsSelect, SkippedOnAListedMachineLoadedElsewhere) {
    constexpr ButtonId kTV{0xFF00, 0x0001, 0x0067};
    struct Case {
        const char* what;
        const wchar_t* name;
        bool listed;
        const wchar_t* first;
        const wchar_t* runs;
    };
    const Case cases[] = {
        {"listed", L"ContentsSelect", true,
         L"TVSetting\\Line001  skipped: Zapper skips lines named ContentsSelect on this machine, "
         L"which its machine table lists (manufacturer id 0x1234, machine id 0x0042, machine "
         L"table C:\\Zapper\\ConfigInfo.ini)",
         L"Zapper runs TVSetting\\Line002\n        do     press D"},
        {"listed, the name in lower case", L"contentsselect", true,
         L"TVSetting\\Line001  skipped: Zapper skips lines named ContentsSelect",
         L"Zapper runs TVSetting\\Line002"},
        {"not listed", L"ContentsSelect", false, L"TVSetting\\Line001  runs",
         L"Zapper runs TVSetting\\Line001\n        do     press C"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine(test.listed);
        const Explanation explained =
            explainButton(cleanTable(L"[TVSetting] = 1\n" + std::wstring(test.name) +
                                     L",67,FF00,1,0,0,0,0,,0,200,43\n"
                                     L"TV,67,FF00,1,0,0,0,0,,0,200,44\n"),
                          Source::file, kTV, false, machine);
        EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
        EXPECT_EQ(2u, explained.lines.size());
        if (explained.lines.size() == 2) {
            EXPECT_TRUE(explained.lines[0].facts.contentsSelect);
            EXPECT_EQ(test.listed ? LineOutcome::skippedOnListedMachine : LineOutcome::runs,
                      explained.lines[0].outcome);
            EXPECT_EQ(test.listed ? LineOutcome::runs : LineOutcome::earlierLineRuns,
                      explained.lines[1].outcome);
        }
        const std::wstring text = explanationText(explained);
        expectIn(text, test.first);
        expectIn(text, test.runs);
        if (!test.listed) {
            expectIn(text, L"(named ContentsSelect: loaded, since the machine table does not "
                           L"list this machine");
        }
    }
}

// The machine is identified only when a line of the button is named ContentsSelect.
TEST(ExplainContentsSelect, TheMachineIsAskedOnlyForSuchALine) {
    FakeMachine machine(true);
    const Explanation explained =
        explainButton(cleanTable(L"[TVSetting] = 1\nContentsSelect,67,FF00,1,0,0,0,0,,0,200,43\n" +
                                 std::wstring(kStopLine)),
                      Source::file, kStop, false, machine);
    EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
    EXPECT_FALSE(explained.machine.has_value());
    EXPECT_EQ(0, machine.asked());
}

// A condition on the window in front, explained at a console whose window is in front: the
// explanation says so and points to --learn. Other conditions see no console.
TEST(ExplainAtAConsole, AWindowInFrontConditionNamesTheConsoleAndPointsToLearn) {
    constexpr ButtonId kPlay{0x000C, 0x0001, 0x00B0};
    const std::wstring note = L"note   the window in front is this console, where the checker "
                              L"runs: a press meets the application in front instead";
    struct Case {
        const char* what;
        const wchar_t* condition;
        bool consoleInFront;
        bool noted;
    };
    const Case cases[] = {
        {"the class of the window in front, the console in front", L"401", true, true},
        {"its parent's class, the console in front", L"402", true, true},
        {"the class of the window in front, another window in front", L"401", false, false},
        {"a window that exists, the console in front", L"404", true, false},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine(false, test.consoleInFront);
        const Explanation explained =
            explainButton(cleanTable(L"[RemoteSetting] = 1\nWindowPlay,B0,C,1,0,0," +
                                     std::wstring(test.condition) +
                                     L",0,KestrelNoSuchClass,0,200,11&57\n"
                                     L"Play,B0,C,1,0,0,0,0,,0,200,B3\n"),
                          Source::file, kPlay, false, machine);
        EXPECT_FALSE(explained.lines.empty());
        EXPECT_EQ(test.noted, !explained.lines.empty() && explained.lines[0].consoleInFront);
        const std::wstring text = explanationText(explained);
        EXPECT_EQ(test.noted, text.find(note) != std::wstring::npos)
            << testing::PrintToString(text);
        if (test.noted) {
            expectIn(text, L"let tablecheck --learn explain it");
        }
    }
}

// A line that Zapper drops when it loads the table: the explanation says why, from the line's
// facts, and walks on to the next line.
TEST(ExplainDroppedLine, SaysWhyZapperDropsItAndTheNextLineRuns) {
    struct Case {
        const char* what;
        std::wstring line;
        LineFault fault;
        const wchar_t* why;
    };
    const Case cases[] = {
        {"no record", L"Stop,B7,C,1", LineFault::noRecord,
         L"only NAME, CODE, PAGE and USAGE, and no record of eight fields after them"},
        {"a quote without its closing quote", L"Stop,B7,C,1,0,0,0,0,,0,100,\"Tunerdesk.exe",
         LineFault::unclosedQuote, L"record 1: a quote without its closing quote"},
        {"a condition text too long",
         L"Stop,B7,C,1,0,0,401,0," + std::wstring(64, L'c') + L",0,200,B2",
         LineFault::conditionParamTooLong,
         L"record 1: CONDITIONPARAM has 64 characters, over the limit of 63"},
        {"a command text too long in the second record",
         L"Stop,B7,C,1,0,0,0,0,,0,200,B2,0,0,0,0,,0,100," + std::wstring(180, L'x'),
         LineFault::cmdParamTooLong,
         L"record 2: CMDPARAM has 180 characters, over the limit of 179"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        const Explanation explained = explainButton(
            cleanTable(L"[RemoteSetting] = 1\n" + test.line + L"\nStop,B7,C,1,0,0,0,0,,0,200,53\n"),
            Source::file, kStop, false, machine);
        EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
        EXPECT_EQ(2u, explained.lines.size());
        if (explained.lines.size() == 2) {
            EXPECT_EQ(LineOutcome::dropped, explained.lines[0].outcome);
            EXPECT_EQ(test.fault, explained.lines[0].facts.drop.fault);
            EXPECT_EQ(LineOutcome::runs, explained.lines[1].outcome);
        }
        const std::wstring text = explanationText(explained);
        expectIn(text, L"RemoteSetting\\Line001  skipped: Zapper drops this line: " +
                           std::wstring(test.why) + L"\n    " + test.line + L"\n");
        expectIn(text, L"Zapper runs RemoteSetting\\Line002\n        do     press S");
    }
}

// A value that is no string and that Zapper drops: the verdict gives the reason of the drop,
// not another finding about the line.
TEST(ExplainDroppedLine, TheReasonIsTheDropsWhateverElseIsFound) {
    Key root = cleanTable(L"[RemoteSetting] = 1\nStop,B7,C,1,0,0,0,0,,0,200,53\n");
    Value binary = stringValue(L"Line000", L"Stop,B7,C,1", L"binary");
    binary.type = REG_BINARY;
    root.subkeys[0].values.insert(root.subkeys[0].values.begin(), binary);
    FakeMachine machine;
    const Explanation explained = explainButton(root, Source::file, kStop, false, machine);
    EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
    ASSERT_EQ(2u, explained.lines.size());
    EXPECT_EQ(LineOutcome::dropped, explained.lines[0].outcome);
    expectIn(explanationText(explained),
             L"RemoteSetting\\Line000  skipped: Zapper drops this line: only NAME, CODE, PAGE and "
             L"USAGE, and no record of eight fields after them\n");
}

// A line tied to a device, before the general line of the same button: a press heard from a
// device is judged by that device; a button only named has no device, which the explanation
// says, and is judged as an event that no device sends.
TEST(ExplainDevice, JudgedByThePressesDeviceAndUnknownWithoutAPress) {
    constexpr ButtonId kStart{0xFFBC, 0x0088, 0x000D};
    const std::wstring note =
        L"note   the device that presses a button is known only when it is pressed: here the "
        L"button comes from no device, as a wake-up code or the tile launcher's notification "
        L"does; a press on VID_4B45&PID_5243 decides otherwise";
    struct Case {
        const char* what;
        std::optional<DeviceId> device;
        LineOutcome deviceLine;
        const wchar_t* saw;
        const wchar_t* runs;
    };
    const Case cases[] = {
        {"the remote", DeviceId{0x4B45, 0x5243}, LineOutcome::runs,
         L"saw    the button came from the device VID_4B45&PID_5243",
         L"Zapper runs RemoteSetting\\Line001\n        do     press Win"},
        {"another device", DeviceId{0x045E, 0x006D}, LineOutcome::conditionFails,
         L"saw    the button came from the device VID_045E&PID_006D",
         L"Zapper runs RemoteSetting\\Line002\n        do     press Enter"},
        {"no press", std::nullopt, LineOutcome::conditionFails,
         L"saw    the button came from no device", L"Zapper runs RemoteSetting\\Line002"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        const Explanation explained = explainButton(
            cleanTable(L"[RemoteSetting] = 1\n"
                       L"StartRemote,0D,FFBC,88,0,0,1000,0,VID_4B45&PID_5243,0,200,5B\n"
                       L"Start,0D,FFBC,88,0,0,0,0,,0,200,0D\n"),
            Source::file, kStart, false, machine, test.device);
        EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
        EXPECT_EQ(test.device.has_value(), explained.device.has_value());
        ASSERT_EQ(2u, explained.lines.size());
        EXPECT_EQ(test.deviceLine, explained.lines[0].outcome);
        EXPECT_TRUE(explained.lines[0].saw.deviceAsked);
        EXPECT_EQ(!test.device, explained.lines[0].deviceUnknown);
        const std::wstring text = explanationText(explained);
        expectIn(text, L"when   the button comes from the device VID_4B45&PID_5243");
        expectIn(text, test.saw);
        expectIn(text, test.runs);
        EXPECT_EQ(!test.device, text.find(note) != std::wstring::npos)
            << testing::PrintToString(text);
    }
}

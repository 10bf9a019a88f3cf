// The explanation's verdicts in process, on tables whose lines have no condition, so that
// nothing of the machine's state takes part: a table Zapper refuses at its start.
#include "Explain.h"
#include "Findings.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tablecheck;

namespace {

constexpr ButtonId kStop{0x000C, 0x0001, 0x00B7};
constexpr wchar_t kStopLine[] = L"Stop,B7,C,1,0,0,0,0,,0,200,B2\n";

Key table(const std::wstring& text) {
    Key root;
    std::vector<Finding> findings;
    readTableText(text, L"table.txt", root, findings);
    EXPECT_TRUE(findings.empty()) << describe(findings);
    return root;
}

void expectIn(const std::wstring& text, const std::wstring& part) {
    EXPECT_NE(std::wstring::npos, text.find(part))
        << "missing: " << testing::PrintToString(part) << "\nin:\n"
        << testing::PrintToString(text);
}

} // namespace

// Each fault that ends Zapper's start: the explanation says so and why, and nothing runs,
// although the button's own line is fine.
TEST(ExplainRefusedTable, ZapperDoesNotStartAndNoLineRuns) {
    struct Case {
        const char* what;
        std::wstring text;
        const wchar_t* where;
        const wchar_t* why;
    };
    const std::wstring longLine = L"Long,8D,FFBC,88,0,0,0,0,,0,200," + std::wstring(250, L'4');
    const std::wstring longSet(64 - 7, L'L');
    const Case cases[] = {
        {"a line over the store's data limit",
         L"[RemoteSetting] = 1\n" + std::wstring(kStopLine) + longLine + L"\n", L"table.txt:3",
         L"over Zapper's limit of 512"},
        {"a set name over its limit",
         L"[" + longSet + L"Setting] = 1\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n[RemoteSetting] = 1\n" +
             kStopLine,
         L"table.txt:1", L"the value name has 64 characters, over Zapper's limit of 63"},
        {"an active set without its key",
         L"[EmptySetting] = 1\n[RemoteSetting] = 1\n" + std::wstring(kStopLine), L"table.txt:1",
         L"the active set \"EmptySetting\" has no subkey"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        const Explanation explained =
            explainButton(table(test.text), Source::file, kStop, false, machine);
        EXPECT_FALSE(explained.zapperStarts);
        EXPECT_FALSE(explained.lineRuns);
        expectIn(explained.text, L"Zapper does not start with this table");
        expectIn(explained.text, std::wstring(test.where) + L": ");
        expectIn(explained.text, test.why);
        EXPECT_EQ(std::wstring::npos, explained.text.find(L"runs"))
            << testing::PrintToString(explained.text);
    }
}

// Loading a user's copy opens its sets by name and enumerates no subkey: a long name of a set
// that is off stops only a copy of the master, never the load of the copy itself.
TEST(ExplainRefusedTable, ALongSubkeyNameStopsOnlyACopy) {
    Key root = table(L"[RemoteSetting] = 1\n" + std::wstring(kStopLine));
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

    FakeMachine machine;
    const Explanation explained = explainButton(root, Source::user, kStop, false, machine);
    EXPECT_TRUE(explained.zapperStarts);
    EXPECT_TRUE(explained.lineRuns) << testing::PrintToString(explained.text);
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
            explainButton(table(L"[TVSetting] = 1\n" + std::wstring(test.name) +
                                L",67,FF00,1,0,0,0,0,,0,200,43\n"
                                L"TV,67,FF00,1,0,0,0,0,,0,200,44\n"),
                          Source::file, kTV, false, machine);
        EXPECT_TRUE(explained.lineRuns);
        expectIn(explained.text, test.first);
        expectIn(explained.text, test.runs);
        if (!test.listed) {
            expectIn(explained.text, L"(named ContentsSelect: loaded, since the machine table "
                                     L"does not list this machine");
        }
    }
}

// The machine is identified only when a line of the button is named ContentsSelect.
TEST(ExplainContentsSelect, TheMachineIsAskedOnlyForSuchALine) {
    FakeMachine machine(true);
    const Explanation explained =
        explainButton(table(L"[TVSetting] = 1\nContentsSelect,67,FF00,1,0,0,0,0,,0,200,43\n" +
                            std::wstring(kStopLine)),
                      Source::file, kStop, false, machine);
    EXPECT_TRUE(explained.lineRuns);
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
        const Explanation explained = explainButton(
            table(L"[RemoteSetting] = 1\nWindowPlay,B0,C,1,0,0," + std::wstring(test.condition) +
                  L",0,KestrelNoSuchClass,0,200,11&57\n"
                  L"Play,B0,C,1,0,0,0,0,,0,200,B3\n"),
            Source::file, kPlay, false, machine);
        EXPECT_EQ(test.noted, explained.text.find(note) != std::wstring::npos)
            << testing::PrintToString(explained.text);
        if (test.noted) {
            expectIn(explained.text, L"let tablecheck --learn explain it");
        }
    }
}

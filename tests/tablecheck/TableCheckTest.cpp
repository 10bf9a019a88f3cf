// The checker's verdicts: on the default table, on a table with one line of each fault, and
// on single lines that Zapper misreads or never runs.
#include "ButtonLine.h"
#include "Findings.h"
#include "LineCheck.h"
#include "RemoteButtons.h"
#include "TableCheck.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <tuple>

using namespace tablecheck;

namespace {

// Converts wide text to UTF-8 so that table text and messages can be streamed into gtest failure
// output and compared as narrow strings.
std::string narrow(const std::wstring& text) {
    return toUtf8(text);
}

// Reads the file at the given Unix-style path after `windowsPath` converts it, and parses it under
// the source name "table". Read-time findings are appended to the caller's vector and are not
// checked here. The file check uses EXPECT rather than ASSERT because gtest's ASSERT macros only
// work in functions returning void. On failure the text stays empty, so an empty root is parsed
// and the calling test goes on to report its own failures.
Key readTable(const std::string& unixPath, std::vector<Finding>& findings) {
    std::wstring text;
    EXPECT_TRUE(readTextFile(testing_support::windowsPath(unixPath), text)) << unixPath;
    Key root;
    readTableText(text, L"table", root, findings);
    return root;
}

// The findings for a table made of the given lines in one active set.
std::vector<Finding> findingsFor(const std::vector<std::wstring>& lines) {
    std::wstring text = L"[TestSetting] = 1\n";
    for (const std::wstring& line : lines) {
        text += line + L"\n";
    }
    Key root;
    std::vector<Finding> read;
    readTableText(text, L"table", root, read);
    // Reading must raise nothing, so that any finding a case gets comes from `checkTable` alone
    // and the one-finding count stays exact.
    EXPECT_TRUE(read.empty()) << describe(read);
    // The read-time findings are handed to `checkTable` along with the root. `allFindings` then
    // flattens the report into one vector for the callers to count and compare.
    return allFindings(checkTable(root, Source::file, L"test", read));
}

// The parsed lines of the default table's active sets, in load order.
std::vector<std::unique_ptr<ButtonInfo>> defaultLines() {
    // The read findings are ignored here; HasNoErrorAndNoWarning is the test that holds them to
    // zero.
    std::vector<Finding> read;
    const Key root = readTable(DEFAULT_TABLE, read);
    std::vector<std::unique_ptr<ButtonInfo>> lines;
    // Walks every set under the root and every value in it, in stored order.
    for (const Key& set : root.subkeys) {
        for (const Value& value : set.values) {
            auto button = std::make_unique<ButtonInfo>();
            // A line that fails to parse is reported with its location but is still added, so that
            // the coverage tests report what is missing instead of stopping.
            EXPECT_TRUE(parseButtonLine(valueText(value), *button)) << narrow(value.where);
            lines.push_back(std::move(button));
        }
    }
    return lines;
}

} // namespace

// The default table must check with no error and no warning, in exactly one active set, with more
// than 30 lines. It must also hold a value named DelayAfterResume.
TEST(DefaultTable, HasNoErrorAndNoWarning) {
    std::vector<Finding> read;
    const Key root = readTable(DEFAULT_TABLE, read);
    const Report report = checkTable(root, Source::file, L"default", read);
    EXPECT_EQ(0u, report.errors) << describe(allFindings(report));
    EXPECT_EQ(0u, report.warnings) << describe(allFindings(report));
    EXPECT_EQ(1u, report.activeSets);
    EXPECT_GT(report.lines, 30u);
    ASSERT_NE(nullptr, findValue(root, L"DelayAfterResume"));
}

// Every button of the simulated remote that reaches Zapper, and every event Zapper makes
// from a wake-up code or a tile-launcher notification, has a line. The system-control
// buttons (power, sleep, wake) belong to Windows: Zapper does not register their collection.
TEST(DefaultTable, EveryButtonAndEveryWakeupEventHasALine) {
    // Each line is recorded as its (page, usage, code) triple. A set keeps one entry however many
    // lines share a triple, so `count` below is 0 or 1.
    std::set<std::tuple<DWORD, DWORD, DWORD>> covered;
    for (const auto& line : defaultLines()) {
        covered.insert({line->usagePage, line->usage, line->buttonCode});
    }
    for (const hidsim::NamedButton& button : hidsim::namedButtons()) {
        // Buttons of the system-control device are skipped, because the comment above says Zapper
        // never registers that collection.
        if (button.device == KHS_REMOTE_SYSTEM) {
            continue;
        }
        // The button's page and usage come from its device's descriptor, and its code from the
        // button itself, forming the same triple shape as the table lines.
        const khs_device_desc& device = khs_devices[button.device];
        EXPECT_EQ(1u, covered.count({device.usage_page, device.usage, button.code}))
            << narrow(button.name);
    }
    // Events that have no simulated button, given directly as (page, usage, code) triples that the
    // table must also cover.
    const std::tuple<DWORD, DWORD, DWORD> events[] = {{0x000C, 0x01, 0xB2}, {0xFF00, 0x01, 0x66},
                                                      {0xFF00, 0x01, 0x67}, {0xFF00, 0x01, 0x89},
                                                      {0xFF00, 0x01, 0x8C}, {0xFFBC, 0x88, 0x6F}};
    for (const auto& event : events) {
        // On failure the code is printed in hexadecimal, matching how the table writes it.
        EXPECT_EQ(1u, covered.count(event)) << std::hex << std::get<2>(event);
    }
}

// Collects a label for each command kind and condition class used anywhere in the default table,
// then requires each label in the wanted list. Extra kinds are allowed.
TEST(DefaultTable, CoversEveryCommandKindWithItsConditions) {
    std::set<std::wstring> kinds;
    for (const auto& line : defaultLines()) {
        for (const auto& record : line->cmdInfoList) {
            const DWORD type = record->dwCmdType;
            const std::wstring param = record->CmdParam;
            // The bits are tested independently, so one record can add several labels, for
            // instance a run command together with a disc condition.
            if (type & kRunCommandBit) {
                kinds.insert(L"run " + param);
                if (record->Condition & kInstantTVConditionBit) {
                    // The low three bits pick the Rozuroz IV variant. A CONDITION of 804 gives 804
                    // & 7 = 4, so the label is "Rozuroz IV 4".
                    kinds.insert(L"Rozuroz IV " + std::to_wstring(record->Condition & 0x7));
                }
            }
            if (type & kKeyCommandBit) {
                kinds.insert((type & kHoldKeyBit) ? L"hold key" : L"key");
            }
            // These types are matched by exact value, not by bit. `to_wstring` prints them in
            // decimal, so 0x411 becomes "1041" and 0x801 becomes "2049", the forms in the wanted
            // list below.
            if (type == 0x411 || type == 0x410 || type == kEjectDisc) {
                kinds.insert(L"type " + std::to_wstring(type));
            }
            if (record->Condition & kMediaConditionBit) {
                kinds.insert(L"disc condition");
            }
            if (record->Condition & kApplicationConditionBit) {
                kinds.insert(L"window condition");
            }
        }
    }
    // Each label is built by the loop above, so a run command's label carries its CMDPARAM
    // exactly, arguments and letter case included.
    const wchar_t* const wanted[] = {
        L"run Startpad.exe",
        L"run Tunerdesk.exe /Guide",
        L"run Tunerdesk.exe /Navi",
        L"run Tunerdesk.exe /Recorded",
        L"run Tunerdesk.exe /Power",
        L"run Tunerdesk.exe /tv",
        L"run WinDVD.exe",
        L"run Verdant.exe",
        L"key",
        L"hold key",
        L"type 1041", // brightness up
        L"type 1040", // brightness down
        L"type 2049", // eject
        L"Rozuroz IV 4",
        L"Rozuroz IV 3",
        L"disc condition",
        L"window condition",
    };
    for (const wchar_t* kind : wanted) {
        EXPECT_EQ(1u, kinds.count(kind)) << narrow(kind);
    }
}

// FaultyTable.txt says above each faulty line what the checker must report there, and
// nothing else may be reported.
TEST(FaultyTable, EachFaultIsReportedOnItsLine) {
    // Expectations are read from the raw file text before parsing, so the line numbers counted
    // here are the same file lines the checker reports as "table:N".
    std::wstring text;
    ASSERT_TRUE(readTextFile(testing_support::windowsPath(FAULTY_TABLE), text));
    std::multimap<size_t, std::wstring> expected;
    std::vector<std::wstring> pending;
    size_t number = 0;
    size_t start = 0;
    while (start < text.size()) {
        // When no newline remains, `find` returns npos and `min` clamps `end` to the text size, so
        // a last line without a newline is still read. Setting `start` to `end + 1` then ends the
        // loop, and a final newline adds no empty line.
        const size_t end = std::min(text.find(L'\n', start), text.size());
        const std::wstring line = text.substr(start, end - start);
        start = end + 1;
        // Every line is counted, comments and blanks included, because the checker's locations
        // count them too.
        ++number;
        const std::wstring marker = L"# expect: error: ";
        // Expectation lines pile up until the next non-comment, non-blank line, which takes all of
        // them. Blank lines and other comments in between do not discard them, and one table line
        // can carry several expectations through the multimap.
        if (line.compare(0, marker.size(), marker) == 0) {
            pending.push_back(line.substr(marker.size()));
        } else if (!line.empty() && line[0] != L'#') {
            for (const std::wstring& message : pending) {
                expected.insert({number, message});
            }
            pending.clear();
        }
    }
    // The floor keeps the test from passing with nothing checked if the markers stop matching.
    ASSERT_GE(expected.size(), 9u);

    Key root;
    std::vector<Finding> read;
    readTableText(text, L"table", root, read);
    const Report report = checkTable(root, Source::file, L"faulty", read);
    const std::vector<Finding> findings = allFindings(report);
    // Requiring exactly as many findings as expectations, all of them errors, means nothing beyond
    // the marked faults may be reported.
    EXPECT_EQ(expected.size(), findings.size()) << describe(findings);
    EXPECT_EQ(expected.size(), report.errors);
    for (const auto& [line, message] : expected) {
        const std::wstring where = L"table:" + std::to_wstring(line);
        bool found = false;
        for (const Finding& finding : findings) {
            // The finding must be at the expected line and be an error. The expected text only has
            // to appear somewhere inside its message.
            found =
                found || (finding.where == where && finding.severity == Finding::Severity::error &&
                          finding.message.find(message) != std::wstring::npos);
        }
        EXPECT_TRUE(found) << "line " << line << ": " << narrow(message) << "\nfound:\n"
                           << describe(findings);
    }
}

// Lines that Zapper keeps but misreads, runs otherwise than written, or never runs: one
// finding per mistake, in the table guide's words, with the valid values or the fix.
TEST(LineFindings, EachMistakeGetsItsOneMessage) {
    using Severity = Finding::Severity;
    using Kind = FindingKind;
    // One case: the lines that follow the set header, plus the single finding expected on the last
    // of them.
    struct Case {
        std::vector<std::wstring> lines;
        Kind kind;
        Severity severity;
        std::wstring message;
    };
    // These are the valid-value lists that the messages append. They are shared so that each
    // expected message repeats them verbatim.
    const std::wstring conditions =
        L"CONDITION is 0 (always), 200 with the disc bits 10, 1, 8, 2 or 4, 400 with the window "
        L"bits 1, 2, 4, 10 or 20, 800 with the Rozuroz IV bits 1, 2 or 4, or 1000 with the device "
        L"in CONDITIONPARAM, the classes added up";
    const std::wstring commands = L"CMDTYPE is 200 or 201 (keys), 100 or 101 (start a program), "
                                  L"411 or 410 (brightness up, down) or 801 (eject)";
    const Case cases[] = {
        // Unknown values name the valid ones.
        {{L"A,8D,FFBC,88,200,0,0,0,,0,200,41"},
         Kind::unknownOSTypeBits,
         Severity::error,
         L"record 1 OSTYPE 200 means nothing: OSTYPE is 0 or 100"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,202,41"},
         Kind::unknownCmdTypeBits,
         Severity::error,
         L"record 1 CMDTYPE 202 is no command: " + commands},
        {{L"A,8D,FFBC,88,0,0,418,0,Cls,0,200,41"},
         Kind::unknownConditionBits,
         Severity::error,
         L"record 1 CONDITION 418 has bits no condition knows (8): " + conditions},
        {{L"A,8D,FFBC,8,0,0,0,0,,0,200,41"},
         Kind::unknownCollection,
         Severity::error,
         L"PAGE FFBC with USAGE 8 is no collection Zapper receives: the line never runs. "
         L"PAGE,USAGE is FFBC,88 (the Media Center buttons), C,1 (the consumer controls) or "
         L"FF00,1 (the maker's buttons)"},
        {{L"A,100,FF00,1,0,0,0,0,,0,200,41"},
         Kind::codeNeverArrives,
         Severity::error,
         L"CODE 100 never arrives on the maker's buttons (CODE 1 to FF): the line never runs"},
        {{L"A,8D,FFBC,88,0,0,401,2,Cls,0,200,41"},
         Kind::conditionModeMeaningless,
         Severity::warning,
         L"MODE 2 means nothing: MODE is 0, or 1 to negate the disc, window and device tests"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,100,Tunerdesk.exe /guide"},
         Kind::unknownTunerdeskOption,
         Severity::warning,
         L"Tunerdesk.exe knows no option \"/guide\" (it takes /Guide, /Navi, /Recorded, /Power "
         L"or /tv): write /Guide"},
        // A misread number is one mistake, not the cascade of what follows from it.
        {{L"A,8D,FFBC,88,0,0,0,0,,0,2OO,41"},
         Kind::numberNotHex,
         Severity::error,
         L"record 1 CMDTYPE \"2OO\" is not a hexadecimal number: Zapper reads 2; write it in "
         L"hexadecimal digits only"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,11&4G"},
         Kind::keyNotHex,
         Severity::error,
         L"key \"4G\" is not a hexadecimal number: Zapper reads 4"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,11|0&43"},
         Kind::keyReadsZero,
         Severity::error,
         L"key \"0\" reads as 0, which ends the key list: the keys after it are never sent"},
        // The obvious fix.
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,11&43|0D&"},
         Kind::trailingChordJoin,
         Severity::error,
         L"the keys end in \"&\": Zapper drops their last chord; remove the trailing &"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,11&43&"},
         Kind::trailingChordJoin,
         Severity::error,
         L"the keys end in \"&\": Zapper drops their last chord; remove the trailing &"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,100,tunerdesk.exe /Guide"},
         Kind::programNameCase,
         Severity::warning,
         L"\"tunerdesk.exe\" differs in letter case from Tunerdesk.exe, so Zapper looks it up "
         L"under App Paths: write Tunerdesk.exe"},
        {{L"A,8D,FFBC,88,0,0,212,0,,0,200,41"},
         Kind::discBitsIgnored,
         Severity::warning,
         L"with the Blu-ray bit 10 the other disc bits 2 are never looked at: give them a line of "
         L"their own, or remove them"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,41,0,0,202,0,,0,200,42"},
         Kind::laterRecordCondition,
         Severity::warning,
         L"record 2 has a condition, but only the first record's condition is ever tested: write "
         L"0,0,0,0, in its OSTYPE, RESERVED, CONDITION and MODE, and leave its CONDITIONPARAM "
         L"empty"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,400,"},
         Kind::hardwareWithoutBrightness,
         Severity::warning,
         L"CMDTYPE 400 does nothing without the brightness bit: write 411 (up) or 410 (down)"},
        {{L"A,8D,FFBC,88,0,0,401,0,,0,200,41"},
         Kind::windowClassMissing,
         Severity::warning,
         L"a test of the window class (1 or 2) without a class in CONDITIONPARAM: write the "
         L"class there"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,0,41"},
         Kind::noCommand,
         Severity::warning,
         L"CMDTYPE 0 does nothing: " + commands},
        // An earlier line by its file line, with the fix.
        {{L"A,8D,FFBC,88,0,0,202,0,,0,200,41", L"A,8D,FFBC,88,0,0,202,0,,0,200,42"},
         Kind::shadowedBySameCondition,
         Severity::error,
         L"never runs: the earlier line 2 (Line001) for the same button has the same condition "
         L"and always wins: remove one of them, or give this one another condition"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,41", L"A,8D,FFBC,88,0,0,202,0,,0,200,42"},
         Kind::shadowedByUnconditioned,
         Severity::error,
         L"never runs: the earlier line 2 (Line001) for the same button has no condition and "
         L"always wins: move this line before line 2"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,41", L"A,8D,FFBC,88,0,0,0,0,,0,200,41"},
         Kind::duplicateLine,
         Severity::error,
         L"a duplicate of the earlier line 2 (Line001), which always wins: remove it"},
        // A field too few or too many, named as such instead of what it shifts.
        {{L"Stop,B7,C,1,0,0,401,PCastGGuideWndCls,0,200,1B"},
         Kind::missingField,
         Severity::error,
         L"record 1 MODE is missing: every field after it is read one place early; add it"},
        {{L"Mute,E2,E2,C,1,0,0,0,0,,0,200,AD"},
         Kind::extraField,
         Severity::error,
         L"one field too many after NAME: every field after it is read one place late; remove it"},
        {{L"Mute,E2,C,1,0,0,0,0,,,0,200,AD"},
         Kind::extraField,
         Severity::error,
         L"one field too many after record 1 MODE: every field after it is read one place late; "
         L"remove it"},
        {{L"A,8D,FFBC,88,0,0,0,0,,0,200,41,"},
         Kind::trailingComma,
         Severity::warning,
         L"the line ends in a comma, which adds a record of empty fields: remove it"},
        {{L"A,8D,FFBC,88,0,0,201"},
         Kind::missingField,
         Severity::error,
         L"record 1 ends after its CONDITION: MODE, CONDITIONPARAM, DELAY, CMDTYPE and CMDPARAM "
         L"are missing"},
        // A device condition: one message for each mistake, the missing device named as missing.
        {{L"A,8D,FFBC,88,0,0,1401,0,VID_4B45&PID_5243,0,200,41"},
         Kind::deviceWithWindowCondition,
         Severity::error,
         L"a device condition (1000) cannot share a record with a window condition (400): both "
         L"read CONDITIONPARAM, the window condition as its class and title, the device condition "
         L"as VID_xxxx&PID_yyyy; keep one of them"},
        {{L"A,8D,FFBC,88,0,0,1000,1,VID_4B45&PID_52,0,200,41"},
         Kind::deviceIdUnreadable,
         Severity::error,
         L"CONDITIONPARAM \"VID_4B45&PID_52\" names no device, so the device condition never "
         L"holds: write it as VID_xxxx&PID_yyyy, four hexadecimal digits each"},
        {{L"A,8D,FFBC,88,0,0,1000,0,,0,200,41"},
         Kind::deviceIdUnreadable,
         Severity::error,
         L"a device condition (1000) without a device in CONDITIONPARAM never holds: write the "
         L"device there as VID_xxxx&PID_yyyy, four hexadecimal digits each"},
        {{L"A,8D,FFBC,88,0,0,1000,2,VID_4B45&PID_5243,0,200,41"},
         Kind::conditionModeMeaningless,
         Severity::warning,
         L"MODE 2 means nothing: MODE is 0, or 1 to negate the disc, window and device tests"},
        {{L"A,8D,FFBC,88,0,0,802,1,,0,200,41"},
         Kind::conditionModeNegatesNothing,
         Severity::warning,
         L"MODE 1 negates nothing here (only disc, window and device tests): write 0"},
        {{L"A,8D,FFBC,88,0,0,202,0,VID_4B45&PID_5243,0,200,41"},
         Kind::conditionParamUnused,
         Severity::warning,
         L"CONDITIONPARAM is not used without a window condition (400) or a device condition "
         L"(1000): leave it empty"},
    };
    // Each case is checked on its own fresh table. The trace names the last line, which is the one
    // the finding must point at.
    for (const Case& test : cases) {
        SCOPED_TRACE(narrow(test.lines.back()));
        const std::vector<Finding> findings = findingsFor(test.lines);
        EXPECT_EQ(1u, findings.size()) << describe(findings);
        // The guard keeps a wrong count from indexing an empty vector and adding unrelated
        // failures.
        if (findings.size() == 1) {
            EXPECT_EQ(test.kind, findings[0].kind);
            EXPECT_EQ(test.severity, findings[0].severity);
            EXPECT_EQ(narrow(test.message), narrow(findings[0].message));
            EXPECT_EQ(L"table:" + std::to_wstring(test.lines.size() + 1), findings[0].where);
        }
    }
}

// What leaves every button without a line is an error: no active set, or a set switched on
// whose name can never make it active.
TEST(TableFindings, NoActiveSetIsAnError) {
    // Each case is a whole table text with its single expected finding: the kind, the location and
    // the exact message.
    struct Case {
        const wchar_t* text;
        FindingKind kind;
        const wchar_t* where;
        const wchar_t* message;
    };
    const Case cases[] = {
        {L"[RemoteButtons] = 1\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n", FindingKind::setNeverActive,
         L"table:1",
         L"the set \"RemoteButtons\" is switched on, but it can never be active: only a set whose "
         L"name contains \"Setting\" is, and no set is active: no button does anything; name it "
         L"\"RemoteButtonsSetting\""},
        {L"[RemoteSetting] = 0\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n", FindingKind::noActiveSet, L"root",
         L"no set is active: no button does anything; switch a set on with \"= 1\""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(narrow(test.text));
        Key root;
        // The root is given the location "root", and a finding about the whole table reports that
        // location. A finding about one set reports its header line instead, as in "table:1".
        root.where = L"root";
        std::vector<Finding> read;
        readTableText(test.text, L"table", root, read);
        const Report report = checkTable(root, Source::file, L"test", read);
        const std::vector<Finding> findings = allFindings(report);
        // ASSERT rather than EXPECT, because the checks that follow index the first finding.
        ASSERT_EQ(1u, findings.size()) << describe(findings);
        EXPECT_EQ(test.kind, findings[0].kind);
        EXPECT_EQ(Finding::Severity::error, findings[0].severity);
        EXPECT_EQ(test.where, findings[0].where);
        EXPECT_EQ(narrow(test.message), narrow(findings[0].message));
    }
}

// What the checker reads from a line, as facts: the name, the button, the classes its records
// select, the programs of a run command, and why a line is dropped.
TEST(LineFacts, AreReadAsZapperReadsTheLine) {
    // The line holds two records. The first has CONDITION 804, DELAY 1F4 and CMDTYPE 101 with two
    // quoted programs. The second has CMDTYPE A00 and key 0xB3.
    const LineFacts kept = checkLine(stringValue(
        L"Line001",
        L"contentsselect,B2,C,1,0,0,804,0,,1F4,101,\"Tunerdesk.exe /tv,Verdant.exe\",0,0,0,0,,0,"
        L"A00,B3",
        L"here"));
    EXPECT_TRUE(kept.kept());
    EXPECT_EQ(L"contentsselect", kept.name);
    EXPECT_TRUE(kept.contentsSelect);
    EXPECT_EQ(0x000Cu, kept.usagePage);
    EXPECT_EQ(0x0001u, kept.usage);
    EXPECT_EQ(0x00B2u, kept.buttonCode);
    ASSERT_EQ(2u, kept.records.size());
    // Only the class bit remains in `conditionClasses`: the 4 in 804 selects a variant and is not
    // counted as a class.
    EXPECT_EQ(kInstantTVConditionBit, kept.records[0].conditionClasses);
    EXPECT_EQ(kRunCommandBit, kept.records[0].commandClasses);
    // The quotes keep the comma inside one field, and that field then splits into two programs.
    // Each program splits at its first space into the executable and its arguments.
    ASSERT_EQ(2u, kept.records[0].alternatives.readable.size());
    EXPECT_EQ(L"Tunerdesk.exe", kept.records[0].alternatives.readable[0].executable);
    EXPECT_EQ(L"/tv", kept.records[0].alternatives.readable[0].arguments);
    EXPECT_EQ(L"Verdant.exe", kept.records[0].alternatives.readable[1].executable);
    // A00 sets two command classes at once.
    EXPECT_EQ(kKeyCommandBit | kOtherCommandBit, kept.records[1].commandClasses);
    EXPECT_TRUE(kept.records[1].alternatives.readable.empty());

    struct Case {
        const wchar_t* line;
        LineFault fault;
        size_t record;
        size_t length;
    };
    // `record` is the zero-based record that caused the drop, or `kNoRecord` when the line has no
    // record at all. `length` is reported only for an over-long CONDITIONPARAM, here the 68
    // characters in the second record.
    const Case dropped[] = {
        {L"", LineFault::empty, LineVerdict::kNoRecord, 0},
        {L"Play,B0,C,1", LineFault::noRecord, LineVerdict::kNoRecord, 0},
        {L"Play,B0,C,1,0,0,0,0,,0,100,\"x", LineFault::unclosedQuote, 0, 0},
        {L"Play,B0,C,1,0,0,0,0,,0,200,B3,0,0,401,0,"
         L"cccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccccc,0,200,B3",
         LineFault::conditionParamTooLong, 1, 68},
    };
    for (const Case& test : dropped) {
        SCOPED_TRACE(narrow(test.line));
        const LineFacts facts = checkLine(stringValue(L"Line001", test.line, L"here"));
        EXPECT_FALSE(facts.kept());
        EXPECT_EQ(test.fault, facts.drop.fault);
        EXPECT_EQ(test.record, facts.drop.record);
        EXPECT_EQ(test.length, facts.drop.length);
        // A dropped line has no parsed line, and its only finding is the single `lineDropped`
        // finding.
        EXPECT_EQ(nullptr, facts.line);
        EXPECT_EQ(1u, facts.findings.size()) << describe(facts.findings);
        if (!facts.findings.empty()) {
            EXPECT_EQ(FindingKind::lineDropped, facts.findings[0].kind);
        }
    }
}

TEST(LineFindings, RunsAndRozurozVariantsPassClean) {
    // A line skipped on listed machines shadows nothing; a run command's Rozuroz IV bits on
    // a later record are read by the run command; quoted alternatives hold commas.
    const std::vector<std::wstring> lines = {
        L"ContentsSelect,B0,C,1,0,0,0,0,,0,200,B3",
        L"Play,B0,C,1,0,0,0,0,,0,200,B3",
        L"TV,67,FF00,1,0,0,0,0,,0,200,11&54,0,0,804,0,,1F4,100,\"WinDVD.exe,Tunerdesk.exe /tv\"",
        L"Back,224,C,1,0,0,404,1,\"PCastGGuideWndCls,Guide\",0,101,Verdant.exe",
        // A last record without its empty CMDPARAM reads as written.
        L"Eject,B8,C,1,0,0,0,0,,0,801",
    };
    // `findingsFor` also requires that reading raises nothing, so an empty result here means
    // neither the reader nor the checker objected to any of these lines.
    const std::vector<Finding> findings = findingsFor(lines);
    EXPECT_TRUE(findings.empty()) << describe(findings);
}

TEST(Listing, DecodesFieldsAsZapperReadsThem) {
    // Each line exercises one decoding. Rec shows a delay of 1F4, which is 500 ms, and a run
    // command with a Rozuroz IV condition. Vol shows a negated disc condition with a held key
    // command. StartRemote and OtherMute show a device condition, plain and negated, with the
    // lower-case device id shown in upper case. Start closes the count at 5 lines.
    const std::wstring text = L"[TestSetting] = 1\n"
                              L"Rec,B2,C,1,0,0,804,0,,1F4,101,\"Tunerdesk.exe /tv\"\n"
                              L"Vol,E9,C,1,0,0,202,1,,0,201,11&AF|0D\n"
                              L"StartRemote,0D,FFBC,88,0,0,1000,0,VID_4B45&PID_5243,0,200,5B\n"
                              L"OtherMute,E2,C,1,0,0,1000,1,vid_045e&pid_006d,0,200,AD\n"
                              L"Start,0D,FFBC,88,0,0,0,0,,0,200,0D\n";
    Key root;
    std::vector<Finding> read;
    readTableText(text, L"table", root, read);
    // The second argument makes `formatReport` include the per-line text that the wanted fragments
    // are searched for. Each fragment only has to appear somewhere in the listing.
    const std::wstring listing = formatReport(checkTable(root, Source::file, L"test", read), true);
    const wchar_t* const wanted[] = {
        L"button 0x000C/0x0001 code 0x00B2",
        L"when   Rozuroz IV is active",
        L"do     after 500 ms, run Tunerdesk.exe from Zapper's folder with \"/tv\" and the "
        L"Rozuroz IV service id, only while Rozuroz IV is active, leaving Zapper behind",
        L"when   the first optical drive holds none of: a DVD-Video disc",
        L"do     hold Ctrl+VolumeUp, then Enter down while the button is held",
        L"when   the button comes from the device VID_4B45&PID_5243",
        L"when   the button does not come from the device VID_045E&PID_006D (a wake-up code or "
        L"notification comes from none)",
        L"5 lines in 1 active set: 0 errors, 0 warnings",
    };
    for (const wchar_t* line : wanted) {
        // On failure both the missing fragment and the whole listing are printed.
        EXPECT_NE(std::wstring::npos, listing.find(line)) << narrow(line) << "\n"
                                                          << narrow(listing);
    }
}

TEST(Listing, KeyTextsAsChords) {
    // "&" joins keys into one chord written with "+", and "|" starts the next chord, written ",
    // then ". A trailing "|" adds nothing. A trailing "&" makes the last chord drop, and here that
    // chord is the only one, so nothing remains.
    EXPECT_EQ(L"Ctrl+R", describeKeys(L"11&52"));
    EXPECT_EQ(L"Win+D, then Enter", describeKeys(L"5B&44|0D"));
    EXPECT_EQ(L"Ctrl+C", describeKeys(L"11&43|"));
    EXPECT_EQ(L"", describeKeys(L"11&43&"));
    EXPECT_EQ(L"VolumeMute", describeKeys(L"AD"));
}

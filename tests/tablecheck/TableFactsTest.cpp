// The checker's verdicts follow the facts of Zapper's table library, not copies of them: a
// change of a limit, a collection, an option or the refresh rule there moves these verdicts
// with it. Each case is written from the library's constants, at and over each bound.
#include "VersionCompare.h"
#include "Findings.h"
#include "RawReport.h"
#include "TableCheck.h"
#include "TableRules.h"
#include "TextFile.h"
#include "TunerdeskOptions.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <cwctype>
#include <optional>

using namespace tablecheck;

namespace {

constexpr wchar_t kSet[] = L"TestSetting";

std::wstring hexText(DWORD value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%X", static_cast<unsigned>(value));
    return text;
}

// A table with one active set of the given line values, and the root's extra values.
Key tableOf(const std::vector<Value>& lines, const std::vector<Value>& rootValues = {}) {
    Key root;
    root.name = kZapperRoot;
    root.where = L"root";
    root.values = rootValues;
    root.values.push_back(numberValue(kSet, 1, L"switch"));
    Key set;
    set.name = kSet;
    set.where = L"set";
    set.values = lines;
    root.subkeys.push_back(set);
    return root;
}

Key tableOf(const std::wstring& line) {
    return tableOf({stringValue(L"Line001", line, L"line")});
}

// The one finding whose message holds `part`, if any.
std::optional<Finding> findingWith(const std::vector<Finding>& findings, const std::wstring& part) {
    for (const Finding& finding : findings) {
        if (finding.message.find(part) != std::wstring::npos) {
            return finding;
        }
    }
    return std::nullopt;
}

Report check(const Key& root) {
    return checkTable(root, Source::file, L"test", {});
}

} // namespace

// A number field in full-width digits or letters is no hexadecimal, whatever the runtime's
// iswxdigit says: Zapper reads it as 0.
TEST(TableFacts, FullWidthDigitsAreNoHexadecimal) {
    for (const wchar_t* field : {L"\uFF11", L"\uFF21", L"4\uFF10"}) {
        SCOPED_TRACE(toUtf8(field));
        const std::vector<Finding> findings = allFindings(
            check(tableOf(L"A,8D,FFBC,88,0," + std::wstring(field) + L",0,0,,0,200,41")));
        const std::optional<Finding> finding =
            findingWith(findings, L"reserved \"" + std::wstring(field) + L"\" is not hexadecimal");
        ASSERT_TRUE(finding) << describe(findings);
        EXPECT_EQ(Finding::Severity::error, finding->severity);
    }
}

// A record's delay over Zapper's cap: the checker tells the capped wait, at the bound and over it.
TEST(TableFacts, RecordDelayOverTheCapIsShownCapped) {
    const std::wstring capped = L"after " + std::to_wstring(kMaxRecordDelayMs) + L" ms";
    const std::wstring capNote = L"Zapper caps it and waits " + std::to_wstring(kMaxRecordDelayMs);
    struct Case {
        DWORD delay;
        bool overCap;
    };
    for (const Case& test : {Case{kMaxRecordDelayMs, false}, Case{kMaxRecordDelayMs + 1, true},
                             Case{0xFFFFFFFF, true}}) {
        SCOPED_TRACE(test.delay);
        const Report report =
            check(tableOf(L"A,8D,FFBC,88,0,0,0,0,," + hexText(test.delay) + L",200,41"));
        const std::wstring listing = formatReport(report, true);
        EXPECT_NE(std::wstring::npos, listing.find(capped)) << toUtf8(listing);
        const std::optional<Finding> note = findingWith(allFindings(report), capNote);
        EXPECT_EQ(test.overCap, note.has_value()) << toUtf8(listing);
        if (note) {
            EXPECT_EQ(Finding::Severity::warning, note->severity);
            EXPECT_NE(std::wstring::npos, note->message.find(std::to_wstring(test.delay)));
        }
    }
}

// "DelayAfterResume": only a 4-byte number counts, and Zapper waits at most its cap.
TEST(TableFacts, ResumeDelayIsAFourByteNumberWithItsCap) {
    const std::wstring line = L"A,8D,FFBC,88,0,0,0,0,,0,200,41";
    const std::vector<Value> lines = {stringValue(L"Line001", line, L"line")};

    const std::vector<Finding> text =
        allFindings(check(tableOf(lines, {stringValue(kDelayAfterResume, L"30", L"delay")})));
    ASSERT_EQ(1u, text.size()) << describe(text);
    EXPECT_NE(std::wstring::npos,
              text[0].message.find(L"is not a 4-byte number (REG_DWORD): Zapper does not wait"))
        << describe(text);

    const std::wstring capped =
        L"Zapper waits " + std::to_wstring(kMaxDelayAfterResumeSeconds) + L" s";
    for (DWORD seconds :
         {kMaxDelayAfterResumeSeconds, kMaxDelayAfterResumeSeconds + 1, DWORD{0xFFFFFFFF}}) {
        SCOPED_TRACE(seconds);
        const Report report =
            check(tableOf(lines, {numberValue(kDelayAfterResume, seconds, L"delay")}));
        const std::wstring listing = formatReport(report, true);
        EXPECT_NE(std::wstring::npos, listing.find(capped)) << toUtf8(listing);
        const std::optional<Finding> over =
            findingWith(allFindings(report), L"over Zapper's limit of " +
                                                 std::to_wstring(kMaxDelayAfterResumeSeconds) +
                                                 L" s: " + capped);
        EXPECT_EQ(seconds > kMaxDelayAfterResumeSeconds, over.has_value()) << toUtf8(listing);
    }
}

// Names and data at Zapper's enumeration limits load; one more fails Zapper's start.
TEST(TableFacts, EnumerationLimitsAreZappers) {
    const std::wstring line = L"A,8D,FFBC,88,0,0,0,0,,0,200,41";
    for (size_t length : {size_t{kTableNameChars - 1}, size_t{kTableNameChars}}) {
        SCOPED_TRACE(length);
        const std::wstring name(length, L'n');
        const std::vector<Finding> findings =
            allFindings(check(tableOf({stringValue(name, line, L"line")})));
        EXPECT_EQ(
            length >= kTableNameChars,
            findingWith(findings, L"over Zapper's limit of " + std::to_wstring(kTableNameChars - 1))
                .has_value())
            << describe(findings);
    }
    for (size_t bytes : {size_t{kTableDataBytes}, size_t{kTableDataBytes + sizeof(wchar_t)}}) {
        SCOPED_TRACE(bytes);
        // The line padded with blanks to `bytes`, terminator included.
        std::wstring padded = line;
        padded.resize(bytes / sizeof(wchar_t) - 1, L' ');
        const std::vector<Finding> findings =
            allFindings(check(tableOf({stringValue(L"Line001", padded, L"line")})));
        EXPECT_EQ(
            bytes > kTableDataBytes,
            findingWith(findings, L"over Zapper's limit of " + std::to_wstring(kTableDataBytes))
                .has_value())
            << describe(findings);
    }
}

// Every collection Zapper registers receives its codes up to the largest its report carries.
TEST(TableFacts, CollectionsAndCodesAreThoseZapperDecodes) {
    for (const HidCollection& collection : kRegisteredCollections) {
        for (DWORD code : {largestButtonCode(collection), largestButtonCode(collection) + 1}) {
            const std::wstring line = L"A," + hexText(code) + L"," + hexText(collection.usagePage) +
                                      L"," + hexText(collection.usage) + L",0,0,0,0,,0,200,41";
            SCOPED_TRACE(toUtf8(line));
            const std::vector<Finding> findings = allFindings(check(tableOf(line)));
            EXPECT_EQ(code > largestButtonCode(collection),
                      findingWith(findings, L"never arrives on this collection").has_value())
                << describe(findings);
            EXPECT_FALSE(findingWith(findings, L"no collection Zapper receives"));
        }
    }
}

// Tunerdesk's options pass, and a run of it with another option names them all.
TEST(TableFacts, TunerdeskOptionsAreTunerdesks) {
    for (const wchar_t* option : kTunerdeskOptions) {
        SCOPED_TRACE(toUtf8(option));
        const std::vector<Finding> findings =
            allFindings(check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100,\"" +
                                      std::wstring(kTunerdeskProgram) + L" " + option + L"\"")));
        EXPECT_TRUE(findings.empty()) << describe(findings);
    }
    const std::vector<Finding> findings =
        allFindings(check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100,\"Tunerdesk.exe /Unknown\"")));
    const std::optional<Finding> unknown = findingWith(findings, L"knows no option \"/Unknown\"");
    ASSERT_TRUE(unknown) << describe(findings);
    for (const wchar_t* option : kTunerdeskOptions) {
        EXPECT_NE(std::wstring::npos, unknown->message.find(option)) << toUtf8(unknown->message);
    }
}

// The programs a run command knows by name: found as written, and only as written.
TEST(TableFacts, ProgramNamesAreTheRunCommands) {
    for (const wchar_t* program :
         {kStartpadProgram, kTunerdeskProgram, kDvdPlayerProgram, kVerdantProgram}) {
        std::wstring lower = program;
        for (wchar_t& c : lower) {
            c = static_cast<wchar_t>(std::towlower(c));
        }
        SCOPED_TRACE(toUtf8(program));
        const std::wstring listing = formatReport(
            check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100," + std::wstring(program))), true);
        EXPECT_EQ(std::wstring::npos, listing.find(L"App Paths")) << toUtf8(listing);
        const std::vector<Finding> findings =
            allFindings(check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100," + lower)));
        EXPECT_TRUE(findingWith(findings, L"differs in letter case")) << describe(findings);
    }
}

// The note on a user's copy says what Zapper's next start does, by the store's one rule.
TEST(TableFacts, RefreshNoteFollowsTheStoresRule) {
    struct Case {
        const wchar_t* machine; // null: no "CurrentVersion"
        const wchar_t* user;
        bool copies;
    };
    const Case cases[] = {
        {L"3.0.1015", L"3.0.1014", true},
        {L"3.0.1014", L"3.0.1015", false},
        {L"3.0", L"3.0.0.0", false},
        {L"1.2.3.4.9", L"1.2.3.4.1", false},
        {nullptr, L"3.0", true},
        {L"3.0", nullptr, true},
        {nullptr, nullptr, true},
        {L"0.0", nullptr, true}, // a copy that never finished, against a master of all zeros
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(toUtf8(std::wstring(test.machine ? test.machine : L"(none)") + L" / " +
                            (test.user ? test.user : L"(none)")));
        Key machine;
        Key user;
        if (test.machine) {
            machine.values.push_back(stringValue(kCurrentVersion, test.machine, L"m"));
        }
        if (test.user) {
            user.values.push_back(stringValue(kCurrentVersion, test.user, L"u"));
        }
        const std::wstring note = refreshNote(machine, user);
        EXPECT_EQ(test.copies, note.find(L"Zapper's next start copies") != std::wstring::npos)
            << toUtf8(note);
        EXPECT_EQ(test.copies,
                  refreshesUserCopy(compareSettingsVersions(test.machine ? test.machine : L"",
                                                            test.user ? test.user : L""),
                                    test.machine != nullptr, test.user != nullptr));
    }
}

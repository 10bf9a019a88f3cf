// The checker's verdicts at and over each of Zapper's bounds: the store's limits, the caps
// on waits, the button codes each collection carries, Tunerdesk's options, the program names
// a run command knows and the refresh rule. Each case is written out as the bound stands.
#include "Findings.h"
#include "TableCheck.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <optional>

using namespace tablecheck;

namespace {

constexpr wchar_t kSet[] = L"TestSetting";

// A table with one active set of the given line values, and the root's extra values.
Key tableOf(const std::vector<Value>& lines, const std::vector<Value>& rootValues = {}) {
    Key root;
    root.name = L"SOFTWARE\\KESTREL\\Zapper";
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
            findingWith(findings, L"record 1 RESERVED \"" + std::wstring(field) +
                                      L"\" is not a hexadecimal number");
        EXPECT_TRUE(finding) << describe(findings);
        if (finding) {
            EXPECT_EQ(Finding::Severity::error, finding->severity);
        }
    }
}

// A record's delay over Zapper's cap of 30 s: the checker tells the capped wait, at the
// bound and over it.
TEST(TableFacts, RecordDelayOverTheCapIsShownCapped) {
    struct Case {
        const wchar_t* delay; // as the line has it, hexadecimal
        const wchar_t* milliseconds;
        bool overCap;
    };
    const Case cases[] = {
        {L"7530", L"30000", false}, {L"7531", L"30001", true}, {L"FFFFFFFF", L"4294967295", true}};
    for (const Case& test : cases) {
        SCOPED_TRACE(toUtf8(test.delay));
        const Report report =
            check(tableOf(L"A,8D,FFBC,88,0,0,0,0,," + std::wstring(test.delay) + L",200,41"));
        const std::wstring listing = formatReport(report, true);
        EXPECT_NE(std::wstring::npos, listing.find(L"after 30000 ms")) << toUtf8(listing);
        const std::optional<Finding> note =
            findingWith(allFindings(report), L"Zapper caps it and waits 30000 ms");
        EXPECT_EQ(test.overCap, note.has_value()) << toUtf8(listing);
        if (note) {
            EXPECT_EQ(Finding::Severity::warning, note->severity);
            EXPECT_NE(std::wstring::npos, note->message.find(L"DELAY " + std::wstring(test.delay) +
                                                             L" (" + test.milliseconds + L" ms)"))
                << toUtf8(note->message);
        }
    }
}

// "DelayAfterResume": only a 4-byte number counts, and Zapper waits at most 300 s.
TEST(TableFacts, ResumeDelayIsAFourByteNumberWithItsCap) {
    const std::vector<Value> lines = {
        stringValue(L"Line001", L"A,8D,FFBC,88,0,0,0,0,,0,200,41", L"line")};

    const std::vector<Finding> text =
        allFindings(check(tableOf(lines, {stringValue(L"DelayAfterResume", L"30", L"delay")})));
    EXPECT_EQ(1u, text.size()) << describe(text);
    EXPECT_TRUE(
        findingWith(text, L"is not a 4-byte number (REG_DWORD): Zapper does not wait").has_value())
        << describe(text);

    struct Case {
        DWORD seconds;
        bool overCap;
    };
    for (const Case& test : {Case{300, false}, Case{301, true}, Case{0xFFFFFFFF, true}}) {
        SCOPED_TRACE(test.seconds);
        const Report report =
            check(tableOf(lines, {numberValue(L"DelayAfterResume", test.seconds, L"delay")}));
        const std::wstring listing = formatReport(report, true);
        EXPECT_NE(std::wstring::npos, listing.find(L"Zapper waits 300 s")) << toUtf8(listing);
        const std::optional<Finding> over =
            findingWith(allFindings(report), L"over Zapper's limit of 300 s: Zapper waits 300 s");
        EXPECT_EQ(test.overCap, over.has_value()) << toUtf8(listing);
    }
}

// Names of 63 characters and data of 512 bytes load; one more fails Zapper's start.
TEST(TableFacts, EnumerationLimitsAreZappers) {
    const std::wstring line = L"A,8D,FFBC,88,0,0,0,0,,0,200,41";
    struct Case {
        size_t length;
        bool over;
    };
    for (const Case& test : {Case{63, false}, Case{64, true}}) {
        SCOPED_TRACE(test.length);
        const std::vector<Finding> findings = allFindings(
            check(tableOf({stringValue(std::wstring(test.length, L'n'), line, L"line")})));
        EXPECT_EQ(test.over,
                  findingWith(findings, L"\" has 64 characters, over the limit of 63").has_value())
            << describe(findings);
    }
    // The line padded with blanks to 255 characters (512 bytes with the terminator), then 256:
    // told in characters.
    for (const Case& test : {Case{255, false}, Case{256, true}}) {
        SCOPED_TRACE(test.length);
        std::wstring padded = line;
        padded.resize(test.length, L' ');
        const std::vector<Finding> findings =
            allFindings(check(tableOf({stringValue(L"Line001", padded, L"line")})));
        EXPECT_EQ(test.over,
                  findingWith(findings, L"the line has 256 characters, over the limit of 255")
                      .has_value())
            << describe(findings);
    }
}

// The three collections Zapper registers, each with its codes up to the largest its report
// carries: two bytes on the Media Center buttons and the consumer controls, one byte on the
// maker's buttons.
TEST(TableFacts, CollectionsAndCodesAreThoseZapperDecodes) {
    struct Case {
        const wchar_t* button; // CODE,PAGE,USAGE
        bool arrives;
    };
    const Case cases[] = {
        {L"FFFF,FFBC,88", true}, {L"10000,FFBC,88", false}, {L"FFFF,C,1", true},
        {L"10000,C,1", false},   {L"FF,FF00,1", true},      {L"100,FF00,1", false},
        {L"1,FF00,1", true},     {L"0,C,1", false},
    };
    for (const Case& test : cases) {
        const std::wstring line = L"A," + std::wstring(test.button) + L",0,0,0,0,,0,200,41";
        SCOPED_TRACE(toUtf8(line));
        const std::vector<Finding> findings = allFindings(check(tableOf(line)));
        EXPECT_EQ(!test.arrives, findingWith(findings, L"never arrives on the").has_value())
            << describe(findings);
        EXPECT_FALSE(findingWith(findings, L"no collection Zapper receives"));
    }
}

// Tunerdesk's options pass, and a run of it with another option names them all.
TEST(TableFacts, TunerdeskOptionsAreTunerdesks) {
    for (const wchar_t* option : {L"/Guide", L"/Navi", L"/Recorded", L"/Power", L"/tv"}) {
        SCOPED_TRACE(toUtf8(option));
        const std::vector<Finding> findings = allFindings(check(tableOf(
            L"A,8D,FFBC,88,0,0,0,0,,0,100,\"Tunerdesk.exe " + std::wstring(option) + L"\"")));
        EXPECT_TRUE(findings.empty()) << describe(findings);
    }
    const std::vector<Finding> findings =
        allFindings(check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100,\"Tunerdesk.exe /Unknown\"")));
    EXPECT_TRUE(findingWith(findings, L"Tunerdesk.exe knows no option \"/Unknown\" (it takes "
                                      L"/Guide, /Navi, /Recorded, /Power or /tv)"))
        << describe(findings);
}

// The programs a run command knows by name: found as written, and only as written.
TEST(TableFacts, ProgramNamesAreTheRunCommands) {
    struct Case {
        const wchar_t* program;
        const wchar_t* lower;
    };
    const Case cases[] = {{L"Startpad.exe", L"startpad.exe"},
                          {L"Tunerdesk.exe", L"tunerdesk.exe"},
                          {L"WinDVD.exe", L"windvd.exe"},
                          {L"Verdant.exe", L"verdant.exe"}};
    for (const Case& test : cases) {
        SCOPED_TRACE(toUtf8(test.program));
        const std::wstring listing = formatReport(
            check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100," + std::wstring(test.program))), true);
        EXPECT_EQ(std::wstring::npos, listing.find(L"App Paths")) << toUtf8(listing);
        const std::vector<Finding> findings =
            allFindings(check(tableOf(L"A,8D,FFBC,88,0,0,0,0,,0,100," + std::wstring(test.lower))));
        EXPECT_TRUE(findingWith(findings, L"differs in letter case")) << describe(findings);
    }
}

// The note on a user's copy says what Zapper's next start does: a newer master, a master
// without a version, or a copy without one is copied over it.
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
            machine.values.push_back(stringValue(L"CurrentVersion", test.machine, L"m"));
        }
        if (test.user) {
            user.values.push_back(stringValue(L"CurrentVersion", test.user, L"u"));
        }
        const std::wstring note = refreshNote(machine, user);
        EXPECT_EQ(test.copies, note.find(L"Zapper's next start copies") != std::wstring::npos)
            << toUtf8(note);
    }
}

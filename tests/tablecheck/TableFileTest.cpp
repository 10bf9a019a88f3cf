// The table file's own form, its registry form and the installer's include made from it; and
// a table read back from the registry, as the checker reads a machine's master or a user's
// copy.
#include "NsisInclude.h"
#include "RegistryTable.h"
#include "TableCheck.h"
#include "TestSupport.h"
#include "TextFile.h"

#include <gtest/gtest.h>

using namespace tablecheck;

namespace {

// Reads the text as a table file named t.txt into root and returns only the findings that reading
// raises; every where field then starts with "t.txt:" and the file's line number.
std::vector<Finding> readFindings(const std::wstring& text, Key& root) {
    std::vector<Finding> findings;
    readTableText(text, L"t.txt", root, findings);
    return findings;
}

} // namespace

// File values land on the root in file order: the machine value first, then one switch per set
// header holding 1 or 0 as written; each set also becomes a subkey whose lines are named Line001,
// Line002 and so on in order.
TEST(TableFile, SetsBecomeSwitchesAndSubkeysWithLinesNamedInFileOrder) {
    Key root;
    // Comment and blank lines get no Line name but still count for places: Play is the file's 5th
    // line and Stop its 7th, after "# between lines".
    const std::vector<Finding> findings = readFindings(L"# comment\r\n"
                                                       L"DelayAfterResume = 0x10\r\n"
                                                       L"\r\n"
                                                       L"[ASetting] = 1\r\n"
                                                       L"  Play,B0,C,1,0,0,0,0,,0,200,B3  \r\n"
                                                       L"# between lines\r\n"
                                                       L"Stop,B7,C,1,0,0,0,0,,0,200,B2\r\n"
                                                       L"[BSetting] = 0\r\n"
                                                       L"Mute,E2,C,1,0,0,0,0,,0,200,AD",
                                                       root);
    EXPECT_TRUE(findings.empty());
    ASSERT_EQ(3u, root.values.size());
    EXPECT_EQ(L"DelayAfterResume", root.values[0].name);
    // Each value_or fallback differs from the number expected, so a value that reads as no number
    // fails rather than passing by default; 0x10 is read as 16.
    EXPECT_EQ(0x10u, valueNumber(root.values[0]).value_or(0));
    EXPECT_EQ(L"ASetting", root.values[1].name);
    EXPECT_EQ(1u, valueNumber(root.values[1]).value_or(0));
    EXPECT_EQ(0u, valueNumber(root.values[2]).value_or(1));
    // BSetting is switched off with 0 yet still becomes a subkey; only ASetting's lines are looked
    // at here.
    ASSERT_EQ(2u, root.subkeys.size());
    const Key& set = root.subkeys[0];
    ASSERT_EQ(2u, set.values.size());
    EXPECT_EQ(L"Line001", set.values[0].name);
    EXPECT_EQ(L"Play,B0,C,1,0,0,0,0,,0,200,B3", valueText(set.values[0])); // blanks trimmed
    // The place counts file lines from 1, including the comment, the DelayAfterResume line and the
    // blank line above the header.
    EXPECT_EQ(L"t.txt:5", set.values[0].where);
    EXPECT_EQ(L"Line002", set.values[1].name);
    EXPECT_EQ(L"t.txt:7", set.values[1].where);
}

// Each text must give exactly one finding, at the given place, whose message holds the given part.
TEST(TableFile, FaultsOfTheFilesOwnForm) {
    struct Case {
        const wchar_t* text;
        const wchar_t* where;
        const wchar_t* message;
    };
    const Case cases[] = {
        {L"Play,B0,C,1,0,0,0,0,,0,200,B3", L"t.txt:1", L"a line outside every set"},
        {L"CurrentVersion = 1", L"t.txt:1", L"the build writes the product version"},
        {L"Region = 1", L"t.txt:1", L"\"Region\" is not a machine value of the table"},
        {L"DelayAfterResume = soon", L"t.txt:1", L"takes a number of seconds"},
        // Full-width digits, which the Windows runtime counts as hexadecimal digits.
        {L"DelayAfterResume = 0x\uFF11\uFF10", L"t.txt:1", L"takes a number of seconds"},
        {L"[ASetting]\nPlay,B0,C,1,0,0,0,0,,0,200,B3", L"t.txt:1", L"a set header reads"},
        {L"[ASetting] = 2", L"t.txt:1", L"switched on with 1 or off with 0"},
        {L"[A\\BSetting] = 1", L"t.txt:1", L"without \"\\\""},
        {L"[ASetting] = 1\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n[asetting] = 1", L"t.txt:3",
         L"declared again (first at line 1): give it another name"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(toUtf8(test.text));
        Key root;
        const std::vector<Finding> findings = readFindings(test.text, root);
        // EXPECT rather than ASSERT lets the loop go on to later cases; the guard keeps
        // findings[0] from being read when the count is off.
        EXPECT_EQ(1u, findings.size());
        if (findings.size() == 1) {
            EXPECT_EQ(test.where, findings[0].where);
            EXPECT_NE(std::wstring::npos, findings[0].message.find(test.message))
                << toUtf8(findings[0].message);
        }
    }
}

// Windows enumerates the set switches as written, Wine by name: two active sets out of name
// order would load in different orders.
TEST(TableFile, ActiveSetsOutOfNameOrderAreWarnedOf) {
    Key root;
    // BSetting comes before ASetting in the file, so the two orders differ: file order gives B
    // then A, name order A then B.
    const std::vector<Finding> read =
        readFindings(L"[BSetting] = 1\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n"
                     L"[ASetting] = 1\nStop,B7,C,1,0,0,0,0,,0,200,B2\n",
                     root);
    // The reading's findings are passed in along with the root; the warning lands at t.txt:3, the
    // header that breaks name order.
    const Report report = checkTable(root, Source::file, L"t", read);
    EXPECT_EQ(0u, report.errors);
    ASSERT_EQ(1u, report.warnings);
    EXPECT_NE(std::wstring::npos,
              formatReport(report, false).find(L"t.txt:3: warning: sets load in the order"));
}

// Switches and the machine value become WriteRegDWORD and lines become WriteRegStr, under ${ROOT}
// plus the set name; the macro takes the given name and the header comment names the given file.
TEST(NsisInclude, WritesSwitchesValuesAndLinesWithTheScriptsEscapes) {
    Key root;
    ASSERT_TRUE(readFindings(L"DelayAfterResume = 3\n"
                             L"[A$Setting] = 1\n"
                             L"Run,8D,FFBC,88,0,0,0,0,,0,100,\"Tunerdesk.exe /Guide\"\n"
                             L"Cost,8D,FFBC,88,0,0,0,0,,0,100,$HOME.exe\n",
                             root)
                    .empty());
    // Each "$" in a name or text is doubled to "$$", so "$HOME" cannot be read as a script
    // variable, and each quote inside a string becomes "$\"".
    EXPECT_EQ(L"; The button table's registry writes, made from t.txt by tablecheck at build "
              L"time.\n"
              L"!macro WRITE ROOT\n"
              L"    WriteRegDWORD HKLM \"${ROOT}\" \"DelayAfterResume\" 3\n"
              L"    WriteRegDWORD HKLM \"${ROOT}\" \"A$$Setting\" 1\n"
              L"    WriteRegStr HKLM \"${ROOT}\\A$$Setting\" \"Line001\" "
              L"\"Run,8D,FFBC,88,0,0,0,0,,0,100,$\\\"Tunerdesk.exe /Guide$\\\"\"\n"
              L"    WriteRegStr HKLM \"${ROOT}\\A$$Setting\" \"Line002\" "
              L"\"Cost,8D,FFBC,88,0,0,0,0,,0,100,$$HOME.exe\"\n"
              L"!macroend\n",
              nsisInclude(root, L"WRITE", L"t.txt"));
}

// Text that the installer's compiler would not take as written: its preprocessor expands
// "${", "$%" and "$\\" even after the escape "$$", and a control character (a bare carriage
// return above all) ends or breaks the script's line. Each is an error naming its line; the
// table's other text is accepted.
TEST(NsisInclude, RefusesTextTheCompilerWouldReadOtherwise) {
    // what labels the trace; an empty where means the text is accepted; held is the part of the
    // message that names the offending text.
    struct Case {
        const char* what;
        std::wstring table;
        std::wstring where; // empty: accepted
        std::wstring held;  // what the error names
    };
    // A run line with its program field left open; each case appends its own program text.
    const std::wstring line = L"Run,8D,FFBC,88,0,0,0,0,,0,100,";
    // In the environment-variable case the blank line pushes the run line to t.txt:3, showing the
    // place follows file lines. The last case mixes "$$", "$0", "$(x)", a lone "$", quotes, ";",
    // "#" and backslashes, which the escapes carry as written, so it draws no finding.
    const Case cases[] = {
        {"a definition", L"[ASetting] = 1\n" + line + L"YouCam.exe ${U+30}\n", L"t.txt:2",
         L"\"${\""},
        {"a quote by definition", L"[ASetting] = 1\n" + line + L"App.exe ${U+22}\n", L"t.txt:2",
         L"\"${\""},
        {"an environment variable", L"[ASetting] = 1\n\n" + line + L"App.exe $%PATH%\n", L"t.txt:3",
         L"\"$%\""},
        {"an escape", L"[ASetting] = 1\n" + line + L"App.exe $\\r\n", L"t.txt:2", L"\"$\\\""},
        {"a bare carriage return", L"[ASetting] = 1\n" + line + L"App.exe\r!system 'calc'\n",
         L"t.txt:2", L"U+000D"},
        {"a tab", L"[ASetting] = 1\n" + line + L"App.exe\t/x\n", L"t.txt:2", L"U+0009"},
        {"a line separator", L"[ASetting] = 1\n" + line + L"App.exe\x2028/x\n", L"t.txt:2",
         L"U+2028"},
        {"a set name", L"[A${X}Setting] = 1\n" + line + L"App.exe\n", L"t.txt:1", L"\"${\""},
        {"dollars, quotes, comment marks and backslashes",
         L"[A$Setting] = 1\n" + line + L"App.exe $$ $0 $(x) $ a\"b $\"c ;# \\a\\\n", L"", L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Key root;
        // These texts are all sound as a table, so reading raises nothing; only nsisFindings
        // refuses them.
        EXPECT_TRUE(readFindings(c.table, root).empty());
        const std::vector<Finding> findings = nsisFindings(root);
        if (c.where.empty()) {
            EXPECT_TRUE(findings.empty());
            continue;
        }
        // ASSERT here, because findings[0] is read next.
        ASSERT_EQ(1u, findings.size());
        EXPECT_EQ(Finding::Severity::error, findings[0].severity);
        EXPECT_EQ(c.where, findings[0].where);
        EXPECT_NE(std::wstring::npos, findings[0].message.find(c.held))
            << toUtf8(findings[0].message);
    }
}

// A table read back from the registry, as the checker reads a master or a user's copy: types,
// sizes and names as stored, whatever Zapper's limits, which the check then judges.
TEST(RegistryTable, ReadsEverythingAndTheCheckJudgesIt) {
    using namespace testing_support;
    const std::wstring path = L"SOFTWARE\\KestrelTableCheckTest";
    // Deleting the key first means the test starts from an empty key, whatever an earlier run left
    // behind.
    reg::deleteTree(HKEY_CURRENT_USER, path);
    // One character over the limit of 63; the reader still stores the value under this name for
    // the check to judge.
    const std::wstring longName(64, L'N');
    reg::setString(HKEY_CURRENT_USER, path, L"CurrentVersion", L"3.1.0");
    // RemoteSetting is on as the number 1; OffSetting holds the text "1", which does not count as
    // active; GoneSetting is on but never gets a subkey.
    reg::setDword(HKEY_CURRENT_USER, path, L"RemoteSetting", 1);
    reg::setString(HKEY_CURRENT_USER, path, L"OffSetting", L"1");
    reg::setDword(HKEY_CURRENT_USER, path, L"GoneSetting", 1);
    reg::setString(HKEY_CURRENT_USER, path + L"\\RemoteSetting", L"Line001",
                   L"Play,B0,C,1,0,0,0,0,,0,200,B3");
    // Line002 is stored as a number rather than as a string.
    reg::setDword(HKEY_CURRENT_USER, path + L"\\RemoteSetting", L"Line002", 7);
    reg::setString(HKEY_CURRENT_USER, path + L"\\RemoteSetting", longName,
                   L"Stop,B7,C,1,0,0,0,0,,0,200,B2");
    reg::setString(HKEY_CURRENT_USER, path + L"\\OffSetting", L"Line001",
                   L"Mute,E2,C,1,0,0,0,0,,0,200,AD");

    Key root;
    std::wstring problem;
    // On success the root is filled and problem is not looked at; the key is deleted at once, so
    // every check below works on root alone.
    ASSERT_TRUE(readRegistryTable(HKEY_CURRENT_USER, L"HKCU", path, root, problem));
    reg::deleteTree(HKEY_CURRENT_USER, path);
    // Four root values: CurrentVersion and the three switches. Two subkeys, since GoneSetting has
    // none. RemoteSetting holds three values, the long name among them.
    ASSERT_EQ(4u, root.values.size());
    ASSERT_EQ(2u, root.subkeys.size());
    const Key* set = findSubkey(root, L"RemoteSetting");
    ASSERT_NE(nullptr, set);
    ASSERT_EQ(3u, set->values.size());
    EXPECT_EQ(REG_DWORD, findValue(*set, L"Line002")->type);
    // A value's place is the given root name, the path and the value name, joined by backslashes.
    EXPECT_EQ(L"HKCU\\" + path + L"\\RemoteSetting\\Line001", findValue(*set, L"Line001")->where);

    // Source::user judges the table as a user's copy.
    const std::wstring text = formatReport(checkTable(root, Source::user, L"copy", {}), false);
    const std::wstring base = L"HKCU\\" + path;
    const wchar_t* const wanted[] = {
        L"\\RemoteSetting\\Line002: error: not a string value (REG_SZ): Zapper reads its bytes "
        L"as text, and drops the line (only NAME, CODE, PAGE and USAGE",
        L"\\RemoteSetting\\NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN: "
        L"error: the name \"NNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNNN\" "
        L"has 64 characters, over the limit of 63",
        L"\\OffSetting: warning: the set \"OffSetting\" is not active: only the number 1",
        L"\\GoneSetting: error: the active set \"GoneSetting\" has no key of its own",
    };
    for (const wchar_t* line : wanted) {
        EXPECT_NE(std::wstring::npos, text.find(base + line)) << toUtf8(line) << "\n"
                                                              << toUtf8(text);
    }
    // One finding for each of the four mistakes.
    EXPECT_NE(std::wstring::npos, text.find(L": 3 errors, 1 warning")) << toUtf8(text);
}

// For a key that does not exist, the reader returns false and puts the reason in problem.
TEST(RegistryTable, AMissingKeyIsSaidSo) {
    Key root;
    std::wstring problem;
    EXPECT_FALSE(readRegistryTable(HKEY_CURRENT_USER, L"HKCU", L"SOFTWARE\\KestrelNoSuchKey", root,
                                   problem));
    // A result of 0 means the message starts with the full path, prefixed by the root name passed
    // in, followed by ": ".
    EXPECT_EQ(0u, problem.find(L"HKCU\\SOFTWARE\\KestrelNoSuchKey: ")) << toUtf8(problem);
}

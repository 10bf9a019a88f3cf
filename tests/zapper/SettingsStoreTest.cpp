// The button table's store against the prefix's real registry: the machine master in the
// 32-bit view of HKEY_LOCAL_MACHINE, the user's copy under HKEY_CURRENT_USER.
#include "CmdSetting.h"
#include "LogCapture.h"
#include "MachineTable.h"
#include "TestSupport.h"
#include "ZapperDlg.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

const std::wstring kRoot = kZapperMachineRoot;
constexpr REGSAM k32 = KEY_WOW64_32KEY;

class SettingsStore : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        machineListed = 0;
    }
    void TearDown() override {
        zapper_registry::reset();
        machineListed = 0;
    }

    // Opens the store and loads the table; the result of whichever failed first.
    HRESULT load(ButtonTable& table) {
        CmdSetting settings;
        HRESULT result = settings.open();
        if (SUCCEEDED(result)) {
            result = settings.loadButtonTable(table);
        }
        return result;
    }

    std::vector<DWORD> loadedCodes() {
        ButtonTable table;
        EXPECT_EQ(S_OK, load(table));
        std::vector<DWORD> codes;
        for (const auto& button : table) {
            codes.push_back(button->buttonCode);
        }
        clearButtonTable(table);
        return codes;
    }

    static std::wstring line(DWORD code) {
        wchar_t text[64];
        swprintf(text, 64, L"B%X,%X,C,1,0,0,0,0,,0,200,41", code, code);
        return text;
    }

    // The machine policy as Group Policy writes it: the 64-bit view of HKEY_LOCAL_MACHINE.
    static void setPolicy(const std::vector<std::uint8_t>& data, DWORD type) {
        reg::setBinary(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\KESTREL\\Zapper",
                       L"MachineTableOnly", data, type, KEY_WOW64_64KEY);
    }

    // A master with a newer version than the user's copy, which the copy would take, and a
    // set only the user has.
    static void arrangeMasterAndUserCopy() {
        zapper_registry::writeMaster(L"2.0", {{L"TVSetting", {line(0xB1)}}});
        reg::setString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion", L"1.0");
        reg::setDword(HKEY_CURRENT_USER, kRoot, L"TVSetting", 1);
        reg::setString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1", line(0xB0));
        reg::setDword(HKEY_CURRENT_USER, kRoot, L"MySetting", 1);
        reg::setString(HKEY_CURRENT_USER, kRoot + L"\\MySetting", L"Mine", line(0xB5));
    }
};

} // namespace

TEST(VersionCompare, DottedVersionsPartByPart) {
    struct Case {
        const wchar_t* machine;
        const wchar_t* user;
        int expected;
    };
    const Case cases[] = {
        {L"3.0.1015", L"3.0.1014", 1},   {L"3.0.1014", L"3.0.1015", -1}, {L"3.0", L"3.0.0.0", 0},
        {L"1.2.3.4.9", L"1.2.3.4.1", 0}, {L"10.0", L"9.9", 1},           {L"", L"", 0},
        {L"", L"0.0.0.1", -1},           {L" 2.x", L"2.0", 0},           {L"-1", L"0", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine, c.machine + wcslen(c.machine)) + " vs " +
                     std::string(c.user, c.user + wcslen(c.user)));
        EXPECT_EQ(c.expected, CmdSetting::VersionCompare(c.machine, c.user));
    }
}

TEST_F(SettingsStore, WithoutUserKeyTheWholeMasterIsCopiedThenLoaded) {
    zapper_registry::writeMaster(L"3.0.1014", {{L"TVSetting", {line(0xB0)}}});
    reg::setDword(HKEY_LOCAL_MACHINE, kRoot + L"\\TVSetting\\Deeper", L"Kept", 7, k32);
    EXPECT_EQ(std::vector<DWORD>{0xB0}, loadedCodes());
    EXPECT_EQ(L"3.0.1014", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
    EXPECT_EQ(7u, reg::getDword(HKEY_CURRENT_USER, kRoot + L"\\TVSetting\\Deeper", L"Kept"));
}

TEST_F(SettingsStore, NewerMasterIsCopiedOlderIsNot) {
    struct Case {
        const wchar_t* machine;
        const wchar_t* user;
        bool copied;
    };
    // Versions of 63 characters, the most the value holds, read whole.
    const std::wstring longNewer = L"3.0.1015." + std::wstring(54, L'0');
    const std::wstring longOlder = L"3.0.1014." + std::wstring(54, L'0');
    ASSERT_EQ(63u, longNewer.size());
    const Case cases[] = {
        {L"3.0.1015", L"3.0.1014", true},
        {L"3.0.1014", L"3.0.1015", false},
        {L"3.0", L"3.0.0.0", false},
        {L"1.2.3.4.9", L"1.2.3.4.1", false},
        {longNewer.c_str(), L"3.0.1014", true},
        {L"3.0.1014", longNewer.c_str(), false},
        {longNewer.c_str(), longOlder.c_str(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.machine, c.machine + wcslen(c.machine)));
        zapper_registry::reset();
        zapper_registry::writeMaster(c.machine, {{L"TVSetting", {line(0xB1)}}});
        reg::setString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion", c.user);
        reg::setDword(HKEY_CURRENT_USER, kRoot, L"TVSetting", 1);
        reg::setString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1", line(0xB0));
        EXPECT_EQ(std::vector<DWORD>{c.copied ? 0xB1u : 0xB0u}, loadedCodes());
    }
}

// A start as Zapper's main window makes it: open the store, load the table, close.
TEST_F(SettingsStore, FailedCopyIsRetriedAtEveryStartUntilTheMasterIsMended) {
    const std::wstring overLimit = line(0xB1) + std::wstring(250, L'x'); // over 512 bytes
    zapper_registry::writeMaster(L"2.0", {{L"TVSetting", {line(0xB0), overLimit}}});
    const auto start = [] {
        CZapperDlg window;
        return window.loadSettings();
    };
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        EXPECT_EQ(kSettingsReadFailed, start());
        // Part of the tree is copied, but not the version that would mark it complete.
        EXPECT_TRUE(reg::getString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1"));
        EXPECT_FALSE(reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
    }
    reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\TVSetting", L"Line2", line(0xB2), k32);
    EXPECT_EQ(S_OK, start());
    EXPECT_EQ(L"2.0", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
    EXPECT_EQ((std::vector<DWORD>{0xB0, 0xB2}), loadedCodes());
}

TEST_F(SettingsStore, FailedRefreshKeepsTheOldVersionAndIsRetried) {
    zapper_registry::writeMaster(L"2.0", {{L"TVSetting", {line(0xB1)}}});
    EXPECT_EQ(std::vector<DWORD>{0xB1}, loadedCodes());
    // A newer master whose copy fails: the user copy keeps its version and is not loaded.
    reg::setString(HKEY_LOCAL_MACHINE, kRoot, L"CurrentVersion", L"3.0", k32);
    reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\TVSetting", L"Line2",
                   line(0xB2) + std::wstring(250, L'x'), k32);
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        ButtonTable table;
        EXPECT_EQ(kSettingsReadFailed, load(table));
        clearButtonTable(table);
        EXPECT_EQ(L"2.0", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
    }
}

TEST_F(SettingsStore, UserCopyWithoutVersionIsCopiedAgainAlsoForAVersionOfZeros) {
    zapper_registry::writeMaster(L"0.0", {{L"TVSetting", {line(0xB1)}}});
    reg::setDword(HKEY_CURRENT_USER, kRoot, L"TVSetting", 1);
    reg::setString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1", line(0xB0));
    EXPECT_EQ(std::vector<DWORD>{0xB1}, loadedCodes());
    EXPECT_EQ(L"0.0", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
}

TEST_F(SettingsStore, MasterWithoutVersionIsCopiedOnEveryStart) {
    zapper_registry::writeMaster(L"", {{L"TVSetting", {line(0xB1)}}});
    EXPECT_EQ(std::vector<DWORD>{0xB1}, loadedCodes());
    reg::setString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1", line(0xB0));
    EXPECT_EQ(std::vector<DWORD>{0xB1}, loadedCodes());
}

TEST_F(SettingsStore, ValuesAndSetsOnlyInTheUserCopySurviveTheCopy) {
    zapper_registry::writeMaster(L"2", {{L"TVSetting", {line(0xB1)}}});
    reg::setString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion", L"1");
    reg::setDword(HKEY_CURRENT_USER, kRoot, L"MySetting", 1);
    reg::setString(HKEY_CURRENT_USER, kRoot + L"\\MySetting", L"Mine", line(0xB5));
    reg::setString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Extra", line(0xB6));
    auto codes = loadedCodes();
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ((std::vector<DWORD>{0xB1, 0xB5, 0xB6}), codes);
    EXPECT_EQ(L"2", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
}

TEST_F(SettingsStore, ActiveSetsByNameAndFirstDataByte) {
    zapper_registry::writeMaster(L"1", {});
    struct Set {
        const wchar_t* name;
        std::vector<std::uint8_t> data;
        DWORD type;
        DWORD code;
        bool active;
    };
    const Set sets[] = {
        {L"TVSetting", {1, 0, 0, 0}, REG_DWORD, 0xB0, true},
        {L"setting1", {1, 0, 0, 0}, REG_DWORD, 0xB1, false},
        {L"Setting2", {0, 0, 0, 0}, REG_DWORD, 0xB2, false},
        {L"WideSetting", {1, 1, 0, 0}, REG_DWORD, 0xB3, true}, // 0x101: only the first byte counts
        {L"BinarySetting", {1}, REG_BINARY, 0xB4, true},       // the type is not examined
        {L"SettingEmpty", {}, REG_BINARY, 0xB5, false},
    };
    for (const Set& set : sets) {
        reg::setBinary(HKEY_LOCAL_MACHINE, kRoot, set.name, set.data, set.type, k32);
        reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\" + set.name, L"Line", line(set.code), k32);
    }
    auto codes = loadedCodes();
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ((std::vector<DWORD>{0xB0, 0xB3, 0xB4}), codes);
}

TEST_F(SettingsStore, UnparsableLinesAreDroppedAndTheRestLoads) {
    LogCapture log;
    const std::wstring tooLongCondition(64, L'c');
    const std::wstring tooLongCommand(180, L'k');
    zapper_registry::writeMaster(
        L"1", {{L"TVSetting",
                {line(0xB0), L"Play,B1,C,1", L"", L"Play,B2,C,1,\"open,0,0,0,,0,200,41",
                 L"Play,B3,C,1,0,0,0,0," + tooLongCondition + L",0,200,41",
                 L"Play,B4,C,1,0,0,0,0,,0,200," + tooLongCommand,
                 L"Play,B5,C,1,0,0,0,0," + std::wstring(63, L'c') + L",0,200,41",
                 L"Play,B6,C,1,0,0,0,0,,0,200," + std::wstring(179, L'k')}}});
    EXPECT_EQ((std::vector<DWORD>{0xB0, 0xB5, 0xB6}), loadedCodes());
    EXPECT_EQ(2u, log.errors().size());
}

TEST_F(SettingsStore, ContentsSelectIsSkippedOnlyOnListedMachines) {
    zapper_registry::writeMaster(
        L"1", {{L"TVSetting", {L"contentsselect,B0,C,1,0,0,0,0,,0,200,41", line(0xB1)}}});
    EXPECT_EQ((std::vector<DWORD>{0xB0, 0xB1}), loadedCodes());
    machineListed = 1;
    EXPECT_EQ((std::vector<DWORD>{0xB1}), loadedCodes());
}

TEST_F(SettingsStore, SetsLoadInEnumerationOrderAndLinesWithin) {
    zapper_registry::writeMaster(
        L"1", {{L"ASetting", {line(0xB0), line(0xB1)}}, {L"BSetting", {line(0xB2)}}});
    EXPECT_EQ((std::vector<DWORD>{0xB0, 0xB1, 0xB2}), loadedCodes());
}

// Each loaded line knows where it comes from, for the log's line of the line that runs.
TEST_F(SettingsStore, EachLineKnowsItsSetItsValueAndItsName) {
    zapper_registry::writeMaster(L"1",
                                 {{L"ASetting", {L"Play,B0,C,1,0,0,0,0,,0,200,41"}},
                                  {L"BSetting", {L"\"Stop, now\",B7,C,1,0,0,0,0,,0,200,42"}}});
    ButtonTable table;
    ASSERT_EQ(S_OK, load(table));
    ASSERT_EQ(2u, table.size());
    EXPECT_EQ(L"ASetting", table[0]->setName);
    EXPECT_EQ(L"Line1", table[0]->valueName);
    EXPECT_EQ(L"Play", table[0]->name);
    EXPECT_EQ(L"BSetting", table[1]->setName);
    EXPECT_EQ(L"Stop, now", table[1]->name);
    clearButtonTable(table);
}

// The fingerprint of a load: the same for the same user copy, whether the load copied the
// master first or not; another for any change of a value the load reads, and the same for a
// change of a set that is not loaded.
TEST_F(SettingsStore, TheFingerprintFollowsWhatTheLoadReads) {
    zapper_registry::writeMaster(L"1", {{L"TVSetting", {line(0xB0), line(0xB1)}}});
    reg::setDword(HKEY_LOCAL_MACHINE, kRoot, L"OffSetting", 0, k32);
    reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\OffSetting", L"Line1", line(0xB2), k32);
    const auto digest = [] {
        CmdSetting settings;
        ButtonTable table;
        EXPECT_EQ(S_OK, settings.open());
        EXPECT_EQ(S_OK, settings.loadButtonTable(table));
        clearButtonTable(table);
        return settings.tableDigest();
    };
    const DWORD copied = digest(); // the first load copies the master
    EXPECT_NE(0u, copied);
    EXPECT_EQ(copied, digest());
    const std::wstring user = kRoot + L"\\TVSetting";
    struct Change {
        const char* what;
        std::wstring path;
        std::wstring name;
        std::wstring text;
        bool counts;
    };
    const Change changes[] = {
        {"a line of the set that is not loaded", kRoot + L"\\OffSetting", L"Line1", line(0xB3),
         false},
        {"a line's text", user, L"Line2", line(0xB4), true},
        {"a line added", user, L"Line3", line(0xB5), true},
        {"a root value", kRoot, L"Note", L"edited", true},
    };
    DWORD before = copied;
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        reg::setString(HKEY_CURRENT_USER, change.path, change.name, change.text);
        const DWORD after = digest();
        EXPECT_EQ(change.counts, after != before);
        before = after;
    }
    // A set switched on adds its lines to the load.
    reg::setDword(HKEY_CURRENT_USER, kRoot, L"OffSetting", 1);
    EXPECT_NE(before, digest());
}

TEST_F(SettingsStore, AnythingBeyondTheLimitsFailsTheWholeLoad) {
    struct Case {
        const char* what;
        void (*arrange)();
    };
    const Case cases[] = {
        {"line value name of 64 characters",
         [] {
             reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\TVSetting", std::wstring(64, L'n'),
                            line(0xB1), k32);
         }},
        {"line data over 512 bytes",
         [] {
             reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\TVSetting", L"Long",
                            line(0xB1) + std::wstring(250, L'x'), k32);
         }},
        {"root value name over the limit in the copied tree",
         [] { reg::setDword(HKEY_LOCAL_MACHINE, kRoot, std::wstring(70, L'n'), 1, k32); }},
        {"subkey name over the limit in the copied tree",
         [] {
             reg::setDword(HKEY_LOCAL_MACHINE, kRoot + L"\\" + std::wstring(70, L'k'), L"v", 1,
                           k32);
         }},
        {"an active set without its subkey",
         [] { reg::setDword(HKEY_LOCAL_MACHINE, kRoot, L"GhostSetting", 1, k32); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1", {{L"TVSetting", {line(0xB0)}}});
        c.arrange();
        ButtonTable table;
        EXPECT_EQ(kSettingsReadFailed, load(table));
        clearButtonTable(table);
    }
}

TEST_F(SettingsStore, LineDataOfExactly512BytesWithoutTerminatorEndsCleanly) {
    zapper_registry::writeMaster(L"1", {{L"TVSetting", {line(0xB1)}}});
    ButtonTable first;
    ASSERT_EQ(S_OK, load(first)); // the user copy exists and is current from here on
    clearButtonTable(first);

    // 512 bytes of text with no terminator; the registry call is kept from adding one by
    // a non-zero character right after the counted data.
    std::wstring text = L"Play,B0,C,1,0,0,0,0,,0,200,41,";
    text.resize(256, L' ');
    text.push_back(L'X');
    HKEY set = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegOpenKeyExW(HKEY_CURRENT_USER, (kRoot + L"\\TVSetting").c_str(), 0,
                                             KEY_SET_VALUE, &set));
    ::RegDeleteValueW(set, L"Line1");
    ASSERT_EQ(ERROR_SUCCESS, ::RegSetValueExW(set, L"Full", 0, REG_SZ,
                                              reinterpret_cast<const BYTE*>(text.data()), 512));
    ::RegCloseKey(set);

    ButtonTable table;
    ASSERT_EQ(S_OK, load(table));
    ASSERT_EQ(1u, table.size());
    ASSERT_EQ(2u, table[0]->cmdInfoList.size());
    // The second record is the blanks up to the end of the data, nothing after them.
    EXPECT_EQ(0u, table[0]->cmdInfoList[1]->OSType);
    EXPECT_STREQ(L"", table[0]->cmdInfoList[1]->CmdParam);
    clearButtonTable(table);
}

TEST_F(SettingsStore, NoMasterAndNoUserCopyFails) {
    ButtonTable table;
    EXPECT_EQ(kSettingsReadFailed, load(table));
}

// "MachineTableOnly" = 1 makes the master the table. The user's copy is neither read (its
// own set does not load) nor refreshed (its older version and line stay). The log line that
// says so is written at INF, which these tests' log leaves out: ZapperProcessTest.cpp reads it.
TEST_F(SettingsStore, MachineTableOnlyPolicyLoadsTheMasterAndLeavesTheUsersCopy) {
    arrangeMasterAndUserCopy();
    setPolicy({1, 0, 0, 0}, REG_DWORD);
    EXPECT_EQ(std::vector<DWORD>{0xB1}, loadedCodes());
    EXPECT_EQ(L"1.0", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
    EXPECT_EQ(line(0xB0), reg::getString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1"));
    EXPECT_EQ(line(0xB5), reg::getString(HKEY_CURRENT_USER, kRoot + L"\\MySetting", L"Mine"));
}

// Under the policy a user without a copy gets none, and without a master nothing loads, even
// beside a user's copy.
TEST_F(SettingsStore, MachineTableOnlyPolicyNeverMakesOrFallsBackToTheUsersCopy) {
    setPolicy({1, 0, 0, 0}, REG_DWORD);
    zapper_registry::writeMaster(L"2.0", {{L"TVSetting", {line(0xB1)}}});
    EXPECT_EQ(std::vector<DWORD>{0xB1}, loadedCodes());
    EXPECT_FALSE(reg::keyExists(HKEY_CURRENT_USER, kRoot));

    reg::deleteTree(HKEY_LOCAL_MACHINE, kRoot, k32);
    reg::setString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion", L"1.0");
    reg::setDword(HKEY_CURRENT_USER, kRoot, L"TVSetting", 1);
    reg::setString(HKEY_CURRENT_USER, kRoot + L"\\TVSetting", L"Line1", line(0xB0));
    ButtonTable table;
    EXPECT_EQ(kSettingsReadFailed, load(table));
    EXPECT_TRUE(table.empty());
    EXPECT_EQ(L"1.0", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
}

// Any other value changes nothing: the user's copy is refreshed from the newer master and
// loads with its own set.
TEST_F(SettingsStore, OtherPolicyValuesChangeNothing) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        DWORD type;
    };
    const Case cases[] = {
        {"number 0", {0, 0, 0, 0}, REG_DWORD},
        {"number 2", {2, 0, 0, 0}, REG_DWORD},
        {"number 0x101", {1, 1, 0, 0}, REG_DWORD},
        {"text 1", {'1', 0, 0, 0}, REG_SZ},
        {"binary 1", {1, 0, 0, 0}, REG_BINARY},
        {"64-bit number 1", {1, 0, 0, 0, 0, 0, 0, 0}, REG_QWORD},
        {"a number one byte long", {1}, REG_DWORD},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zapper_registry::reset();
        arrangeMasterAndUserCopy();
        setPolicy(c.data, c.type);
        auto codes = loadedCodes();
        std::sort(codes.begin(), codes.end());
        EXPECT_EQ((std::vector<DWORD>{0xB1, 0xB5}), codes);
        EXPECT_EQ(L"2.0", reg::getString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion"));
    }
}

// Button tables as people edit them by hand, loaded from the prefix's real registry: every
// shape either loads as the table's rules say or is dropped, and the rest of the table loads.
#include "CmdSetting.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>

using namespace testing_support;

namespace {

const std::wstring kRoot = kZapperMachineRoot;
const std::wstring kSet = kRoot + L"\\TVSetting";
constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr wchar_t kGoodLine[] = L"Play,B0,C,1,0,0,0,0,,0,200,B3";

std::vector<std::uint8_t> bytesOf(const std::wstring& text, bool withTerminator = true) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(text.c_str());
    return std::vector<std::uint8_t>(first, first + (text.size() + (withTerminator ? 1 : 0)) *
                                                        sizeof(wchar_t));
}

class BadTable : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {}}});
    }
    void TearDown() override {
        clearButtonTable(table_);
        zapper_registry::reset();
    }

    HRESULT load() {
        clearButtonTable(table_);
        CmdSetting settings;
        HRESULT result = settings.open();
        if (SUCCEEDED(result)) {
            result = settings.loadButtonTable(table_);
        }
        return result;
    }

    // The button codes of the loaded lines, in table order.
    std::vector<DWORD> codes() const {
        std::vector<DWORD> loaded;
        for (const auto& button : table_) {
            loaded.push_back(button->buttonCode);
        }
        return loaded;
    }

    ButtonTable table_;
};

} // namespace

// A double quote inserted at each position of a good line: at the start of a field it opens
// a quoted field that never closes, and the line is dropped; anywhere else it is text of its
// field, and the line loads.
TEST_F(BadTable, UnbalancedQuoteInEveryPosition) {
    const std::wstring good = kGoodLine;
    std::vector<DWORD> expected;
    for (size_t position = 0; position <= good.size(); ++position) {
        std::wstring line = good;
        line.insert(position, 1, L'"');
        // Each line names its position in a field of its own after the record, so the lines
        // that load can be told apart: a second record whose command text is the position.
        line += L",0,0,0,0,,0,0," + std::to_wstring(position);
        reg::setString(HKEY_LOCAL_MACHINE, kSet, L"Quote" + std::to_wstring(position), line, k32);
        const bool opensAField = position == 0 || good[position - 1] == L',';
        if (!opensAField) {
            expected.push_back(static_cast<DWORD>(position));
        }
    }
    ASSERT_EQ(S_OK, load());
    std::vector<DWORD> loaded;
    for (const auto& button : table_) {
        ASSERT_EQ(2u, button->cmdInfoList.size());
        loaded.push_back(std::wcstoul(button->cmdInfoList[1]->CmdParam, nullptr, 10));
    }
    std::sort(loaded.begin(), loaded.end()); // the registry's order is by name
    EXPECT_EQ(expected, loaded);
}

// Whatever the value's type, its data is read as the line's text up to its first zero.
TEST_F(BadTable, ValuesOfOtherTypesAreReadAsTheirText) {
    const std::wstring good = L"Play,B1,C,1,0,0,0,0,,0,200,B3";
    std::vector<std::uint8_t> multi = bytesOf(good);
    const std::vector<std::uint8_t> second = bytesOf(L"Play,B9,C,1,0,0,0,0,,0,200,B3");
    multi.insert(multi.end(), second.begin(), second.end());
    multi.insert(multi.end(), {0, 0});
    std::vector<std::uint8_t> oddBinary(511, 'A'); // odd length, no terminator at all
    struct Case {
        const char* what;
        DWORD type;
        std::vector<std::uint8_t> data;
        std::vector<DWORD> codes;
    };
    const Case cases[] = {
        {"binary holding a line's text", REG_BINARY, bytesOf(good, false), {0xB1}},
        {"multi-string: its first string", REG_MULTI_SZ, multi, {0xB1}},
        {"expandable string", REG_EXPAND_SZ, bytesOf(good), {0xB1}},
        {"number", REG_DWORD, {0x41, 0, 0x2C, 0}, {}},
        {"64-bit number", REG_QWORD, {0x41, 0, 0x2C, 0, 0x42, 0, 0x2C, 0}, {}},
        {"511 bytes of binary", REG_BINARY, oddBinary, {}},
        {"no data", REG_NONE, {}, {}},
        {"one byte", REG_BINARY, {0x41}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::deleteTree(HKEY_LOCAL_MACHINE, kSet, k32);
        reg::deleteTree(HKEY_CURRENT_USER, kRoot);
        reg::setBinary(HKEY_LOCAL_MACHINE, kSet, L"Odd", c.data, c.type, k32);
        reg::setString(HKEY_LOCAL_MACHINE, kSet, L"Good", L"Play,B2,C,1,0,0,0,0,,0,200,B3", k32);
        ASSERT_EQ(S_OK, load());
        std::vector<DWORD> expected = c.codes;
        expected.push_back(0xB2);
        std::vector<DWORD> loaded = codes();
        std::sort(loaded.begin(), loaded.end()); // the registry's order is by name
        EXPECT_EQ(expected, loaded);
    }
}

TEST_F(BadTable, EmptyFieldsNumbersThatAreNoNumbersAndFullLines) {
    // A line of 255 characters, the most a value of 512 bytes holds with its terminator, its
    // command text at its capacity of 179 characters.
    const std::wstring fullLine =
        L"Full,B5,C,1,0,0,400,0," + std::wstring(47, L'c') + L",0,200," + std::wstring(179, L'k');
    ASSERT_EQ(255u, fullLine.size());
    struct Case {
        const char* what;
        std::wstring line;
        bool loads;
        DWORD code;
        DWORD usagePage;
        size_t records;
    };
    const Case cases[] = {
        {"every field empty", L",,,,,,,,,,,", true, 0, 0, 1},
        {"only separators, one record short", L",,,,,,,,,,", true, 0, 0, 1},
        {"just a separator", L",", false, 0, 0, 0},
        {"not hexadecimal reads as 0", L"Play,GG,XYZ,1,0,0,0,0,,0,200,B3", true, 0, 0, 1},
        {"leading hexadecimal digits count", L"Play,1G,C;,1,0,0,0,0,,0,200,B3", true, 1, 0xC, 1},
        {"blanks before a number are skipped", L"Play, B6,C,1,0,0,0,0,,0,200,B3", true, 0xB6, 0xC,
         1},
        {"a line of 255 characters", fullLine, true, 0xB5, 0xC, 1},
        {"only the name", L"Play", false, 0, 0, 0},
        {"name and a quoted name", L"\"Play,B7\",C,1,9,0,0,0,0,,0,200,B3", true, 0xC, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::deleteTree(HKEY_LOCAL_MACHINE, kSet, k32);
        reg::deleteTree(HKEY_CURRENT_USER, kRoot);
        reg::setString(HKEY_LOCAL_MACHINE, kSet, L"Line", c.line, k32);
        ASSERT_EQ(S_OK, load());
        ASSERT_EQ(c.loads ? 1u : 0u, table_.size());
        if (c.loads) {
            EXPECT_EQ(c.code, table_[0]->buttonCode);
            EXPECT_EQ(c.usagePage, table_[0]->usagePage);
            EXPECT_EQ(c.records, table_[0]->cmdInfoList.size());
        }
    }
    // The full line's text fields arrive whole.
    reg::deleteTree(HKEY_CURRENT_USER, kRoot);
    reg::setString(HKEY_LOCAL_MACHINE, kSet, L"Line", fullLine, k32);
    ASSERT_EQ(S_OK, load());
    ASSERT_EQ(1u, table_.size());
    EXPECT_EQ(std::wstring(47, L'c'), table_[0]->cmdInfoList[0]->ConditionParam);
    EXPECT_EQ(std::wstring(179, L'k'), table_[0]->cmdInfoList[0]->CmdParam);
}

// Names of values, sets and the root's set values at the enumeration limit (63 characters)
// load; one character more fails the whole load (as AnythingBeyondTheLimitsFailsTheWholeLoad
// shows for the line values and the copied tree).
TEST_F(BadTable, NamesAtTheEnumerationLimitLoad) {
    const std::wstring setName = L"Setting" + std::wstring(56, L's');
    ASSERT_EQ(63u, setName.size());
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{setName, {kGoodLine}}});
    reg::setString(HKEY_LOCAL_MACHINE, kRoot + L"\\" + setName, std::wstring(63, L'n'),
                   L"Play,B1,C,1,0,0,0,0,,0,200,B3", k32);
    ASSERT_EQ(S_OK, load());
    auto loaded = codes();
    std::sort(loaded.begin(), loaded.end());
    EXPECT_EQ((std::vector<DWORD>{0xB0, 0xB1}), loaded);

    reg::setDword(HKEY_CURRENT_USER, kRoot, L"Setting" + std::wstring(57, L's'), 1);
    EXPECT_EQ(kSettingsReadFailed, load());
}

// A version that is not one, or longer than the 63 characters read, counts as all zeros.
TEST_F(BadTable, VersionsOfJunkOrOfTwoHundredCharacters) {
    const std::wstring longVersion = L"9." + std::wstring(198, L'9');
    struct Case {
        const char* what;
        std::wstring machine;
        std::wstring user;
        bool copied;
    };
    const Case cases[] = {
        {"junk master against 1.0", L"junk", L"1.0", false},
        {"1.0 master against a junk user copy", L"1.0", L"junk", true},
        {"junk against junk", L"x.y.z", L"a.b", false},
        {"200 characters against 1.0: not readable, zeros", longVersion, L"1.0", false},
        {"1.0 against 200 characters", L"1.0", longVersion, true},
        {"200 characters against a missing user version", longVersion, L"", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zapper_registry::reset();
        zapper_registry::writeMaster(c.machine,
                                     {{L"TVSetting", {L"Play,B1,C,1,0,0,0,0,,0,200,B3"}}});
        reg::setDword(HKEY_CURRENT_USER, kRoot, L"TVSetting", 1);
        reg::setString(HKEY_CURRENT_USER, kSet, L"Line1", kGoodLine);
        if (!c.user.empty()) {
            reg::setString(HKEY_CURRENT_USER, kRoot, L"CurrentVersion", c.user);
        }
        ASSERT_EQ(S_OK, load());
        EXPECT_EQ(std::vector<DWORD>{c.copied ? 0xB1u : 0xB0u}, codes());
    }
}

// Ten thousand lines in one set load whole and in order; the time is printed, not asserted.
TEST_F(BadTable, TenThousandLines) {
    constexpr DWORD kLines = 10000;
    HKEY set = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSet.c_str(), 0, nullptr, 0,
                                               KEY_ALL_ACCESS | k32, nullptr, &set, nullptr));
    for (DWORD i = 0; i < kLines; ++i) {
        wchar_t name[16];
        wchar_t line[64];
        std::swprintf(name, 16, L"L%05u", static_cast<unsigned>(i));
        std::swprintf(line, 64, L"B%u,%X,C,1,0,0,0,0,,0,200,41", static_cast<unsigned>(i),
                      static_cast<unsigned>(0x10000 + i));
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegSetValueExW(set, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(line),
                                   static_cast<DWORD>((std::wcslen(line) + 1) * sizeof(wchar_t))));
    }
    ::RegCloseKey(set);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(S_OK, load());
    const auto took = std::chrono::steady_clock::now() - start;
    std::printf("copy and load of %u lines: %lld ms\n", static_cast<unsigned>(kLines),
                static_cast<long long>(
                    std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    ASSERT_EQ(kLines, table_.size());
    for (DWORD i = 0; i < kLines; ++i) {
        ASSERT_EQ(0x10000 + i, table_[i]->buttonCode) << "line " << i;
    }
}

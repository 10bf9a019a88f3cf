/*
 * Tests RegConfigAccess against real keys under HKEY_LOCAL_MACHINE, written through the reg
 * helpers. It also tests PathHelper and the plain program-folder functions against the folder of
 * the running test program. Each RegConfigAccess test deletes the test key in both the 32-bit and
 * the 64-bit registry view before and after it runs, so every test starts without the key.
 * LogCapture collects the log lines written while it exists, which lets the tests count the error
 * lines each failure writes. The tests check what Open, GetValue, GetNumber and Close return and
 * leave in their outputs when values are missing or misshaped and when the calls come in the wrong
 * order.
 */
#include "LogCapture.h"
#include "PathHelper.h"
#include "ProgramFolder.h"
#include "RegConfig.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

// clean() deletes this key with everything under it, so it must not name a key the program itself
// uses.
const wchar_t kTestKey[] = L"SOFTWARE\\KESTREL\\RegConfigTest";

// The size check comes first, so the subtraction cannot wrap around when text is shorter than
// tail.
bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() &&
           text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class RegConfigAccessTest : public ::testing::Test {
protected:
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    // Tests write through both KEY_WOW64_32KEY and KEY_WOW64_64KEY, so both views are cleared.
    // Running this in SetUp as well removes a key left by a run that stopped before TearDown.
    static void clean() {
        reg::deleteTree(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_32KEY);
        reg::deleteTree(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_64KEY);
    }
};

} // namespace

// Six bytes read as DWORDs give 6 / 4 = 1 whole element. Its bytes 1,0,0,0 give the value 1, and
// 0xAA 0xBB are dropped.
TEST_F(RegConfigAccessTest, ArrayFormKeepsWholeElementsOnly) {
    reg::setBinary(HKEY_LOCAL_MACHINE, kTestKey, L"Six", {1, 0, 0, 0, 0xAA, 0xBB});
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    // The three 7s must be replaced, not merged, for the result to be exactly {1}.
    std::vector<DWORD> numbers{7, 7, 7};
    EXPECT_EQ(S_OK, access.GetValue(L"Six", numbers));
    EXPECT_EQ(std::vector<DWORD>{1}, numbers);
}

// "abc" is stored with its terminator and comes back as four characters with a single '\0'. No
// second terminator is added.
TEST_F(RegConfigAccessTest, StringWithItsTerminatorEndsInOneZero) {
    reg::setString(HKEY_LOCAL_MACHINE, kTestKey, L"Path", L"abc");
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    std::vector<wchar_t> text;
    EXPECT_EQ(S_OK, access.GetValue(L"Path", text));
    EXPECT_EQ((std::vector<wchar_t>{L'a', L'b', L'c', L'\0'}), text);
}

// Four bytes of REG_SZ with no terminator give exactly two characters. The vector gets no '\0'
// appended.
TEST_F(RegConfigAccessTest, StringStoredWithoutTerminatorCanStillBeUsedAsText) {
    reg::setBinary(HKEY_LOCAL_MACHINE, kTestKey, L"Bare", {'a', 0, 'b', 0}, REG_SZ);
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    std::vector<wchar_t> text;
    EXPECT_EQ(S_OK, access.GetValue(L"Bare", text));
    EXPECT_EQ((std::vector<wchar_t>{L'a', L'b'}), text);
}

// A missing value returns the same code that Open gives for a missing key, and the caller's 42 is
// kept.
TEST_F(RegConfigAccessTest, MissingValueKeepsTheDefaultAndLogsTwice) {
    reg::setDword(HKEY_LOCAL_MACHINE, kTestKey, L"Other", 1);
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    LogCapture log;
    DWORD delay = 42;
    // The literal is an unsigned value above the signed HRESULT range, so it is cast to compare
    // equal with the returned HRESULT.
    EXPECT_EQ(static_cast<HRESULT>(0x80070002), access.GetValue(L"DelayAfterResume", delay));
    EXPECT_EQ(42u, delay);
    // Both error lines carry the GetValue label and end with the same code.
    const auto errors = log.errors();
    ASSERT_EQ(2u, errors.size());
    for (const std::string& line : errors) {
        EXPECT_TRUE(endsWith(line, "Error Code: 0x80070002")) << line;
    }
    EXPECT_NE(std::string::npos, errors[0].find("(RegConfigAccess::GetValue)"));
    EXPECT_NE(std::string::npos, errors[1].find("(RegConfigAccess::GetValue)"));
}

// A REG_DWORD read into one DWORD takes the first element. An empty binary value still succeeds
// but writes nothing, so 5 stays.
TEST_F(RegConfigAccessTest, SingleElementFormReadsTheFirstElement) {
    reg::setDword(HKEY_LOCAL_MACHINE, kTestKey, L"DelayAfterResume", 9);
    reg::setBinary(HKEY_LOCAL_MACHINE, kTestKey, L"Empty", {});
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    DWORD delay = 0;
    EXPECT_EQ(S_OK, access.GetValue(L"DelayAfterResume", delay));
    EXPECT_EQ(9u, delay);
    DWORD untouched = 5;
    EXPECT_EQ(S_OK, access.GetValue(L"Empty", untouched));
    EXPECT_EQ(5u, untouched);
}

// GetNumber accepts only REG_DWORD data of exactly four bytes. Text, four binary bytes, a two-byte
// DWORD and a QWORD all give kNotANumber. Each refusal leaves the 7 in place and writes one error
// line.
TEST_F(RegConfigAccessTest, NumberFormTakesOnlyAThirtyTwoBitNumber) {
    struct Case {
        const char* what;
        DWORD type;
        std::vector<std::uint8_t> data;
        HRESULT result;
        DWORD value;
    };
    const Case cases[] = {
        {"a number", REG_DWORD, {60, 0, 0, 0}, S_OK, 60},
        {"the text 60", REG_SZ, {'6', 0, '0', 0, 0, 0}, RegConfigAccess::kNotANumber, 7},
        {"four bytes of another type", REG_BINARY, {60, 0, 0, 0}, RegConfigAccess::kNotANumber, 7},
        {"a number of two bytes", REG_DWORD, {60, 0}, RegConfigAccess::kNotANumber, 7},
        {"a 64-bit number", REG_QWORD, {60, 0, 0, 0, 0, 0, 0, 0}, RegConfigAccess::kNotANumber, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case overwrites "Delay" with its own type and raw bytes. A new access object and a
        // new LogCapture per case keep the error counts apart.
        reg::setBinary(HKEY_LOCAL_MACHINE, kTestKey, L"Delay", c.data, c.type);
        RegConfigAccess access;
        ASSERT_EQ(S_OK, access.Open(kTestKey));
        LogCapture log;
        DWORD value = 7;
        EXPECT_EQ(c.result, access.GetNumber(L"Delay", value));
        EXPECT_EQ(c.value, value);
        EXPECT_EQ(c.result == S_OK ? 0u : 1u, log.errors().size());
    }
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    DWORD value = 7;
    // A missing value gives the missing-key code, not kNotANumber, and also leaves the output
    // alone.
    EXPECT_EQ(static_cast<HRESULT>(0x80070002), access.GetNumber(L"Missing", value));
    EXPECT_EQ(7u, value);
}

// The failed Open logs the missing-key code. Destroying the object then logs a second line with
// the code Close returns when no key is held, as the misuse test shows.
TEST_F(RegConfigAccessTest, DestroyingAfterAFailedOpenLogsTwoErrors) {
    LogCapture log;
    {
        RegConfigAccess access;
        EXPECT_EQ(static_cast<HRESULT>(0x80070002), access.Open(L"SOFTWARE\\KESTREL\\NoSuchKey"));
    }
    const auto errors = log.errors();
    ASSERT_EQ(2u, errors.size());
    EXPECT_TRUE(endsWith(errors[0], "Error Code: 0x80070002")) << errors[0];
    EXPECT_TRUE(endsWith(errors[1], "Error Code: 0x80070006")) << errors[1];
}

// A call out of order is refused with 0x80070006 and changes nothing. Open(nullptr) leaves no key
// held, which is why the following Open succeeds.
TEST_F(RegConfigAccessTest, MisuseIsRefusedWithItsCode) {
    reg::setDword(HKEY_LOCAL_MACHINE, kTestKey, L"Value", 1);
    RegConfigAccess access;
    DWORD value = 0;
    EXPECT_EQ(static_cast<HRESULT>(0x80070006), access.GetValue(L"Value", value));
    EXPECT_EQ(E_POINTER, access.Open(nullptr));
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    EXPECT_EQ(static_cast<HRESULT>(0x80070006), access.Open(kTestKey)); // already holds a key
    EXPECT_EQ(E_POINTER, access.GetValue(nullptr, value));
    EXPECT_EQ(S_OK, access.Close());
    EXPECT_EQ(static_cast<HRESULT>(0x80070006), access.Close());
}

// With 64 in the 64-bit view and 32 in the 32-bit view, this test expects GetValue to read 32.
TEST_F(RegConfigAccessTest, ThirtyTwoBitProgramsReadTheThirtyTwoBitView) {
    reg::setDword(HKEY_LOCAL_MACHINE, kTestKey, L"View", 64, KEY_WOW64_64KEY);
    reg::setDword(HKEY_LOCAL_MACHINE, kTestKey, L"View", 32, KEY_WOW64_32KEY);
    RegConfigAccess access;
    ASSERT_EQ(S_OK, access.Open(kTestKey));
    DWORD view = 0;
    EXPECT_EQ(S_OK, access.GetValue(L"View", view));
    EXPECT_EQ(32u, view);
}

// Open does not fall back to the other view, so a key present only in the 64-bit view counts as
// missing.
TEST_F(RegConfigAccessTest, KeyOnlyInTheSixtyFourBitViewIsNotSeen) {
    reg::setDword(HKEY_LOCAL_MACHINE, kTestKey, L"View", 64, KEY_WOW64_64KEY);
    RegConfigAccess access;
    EXPECT_EQ(static_cast<HRESULT>(0x80070002), access.Open(kTestKey));
}

// The folder must match programFolder() from the test support exactly. A null buffer is refused
// with E_POINTER.
TEST(PathHelperTest, FolderOfTheRunningProgram) {
    wchar_t folder[MAX_PATH] = {};
    ASSERT_EQ(S_OK, PathHelper::getWorkingDir(folder));
    EXPECT_EQ(programFolder().wstring(), folder);
    EXPECT_EQ(E_POINTER, PathHelper::getWorkingDir(nullptr));
}

// A file that does not exist still gives S_OK and the full path. The only sign of it is one ASSERT
// line naming the PathFileExists check.
TEST(PathHelperTest, MissingFileStillGivesItsPathAndAnAssertLine) {
    LogCapture log;
    wchar_t path[MAX_PATH] = {};
    ASSERT_EQ(S_OK, PathHelper::makeFullPathWithModuleDir(path, L"NotThere.exe"));
    EXPECT_EQ((programFolder() / L"NotThere.exe").wstring(), path);
    const auto errors = log.errors();
    ASSERT_EQ(1u, errors.size());
    EXPECT_TRUE(endsWith(errors[0], "ASSERT( ::PathFileExists(pszFullPath) )")) << errors[0];
}

// This needs test-log.txt to exist beside the test program. Otherwise the ASSERT line from the
// previous test would appear.
TEST(PathHelperTest, ExistingFileWritesNoError) {
    LogCapture log;
    wchar_t path[MAX_PATH] = {};
    ASSERT_EQ(S_OK, PathHelper::makeFullPathWithModuleDir(path, L"test-log.txt"));
    EXPECT_TRUE(log.errors().empty());
}

// A name of MAX_PATH - 5 characters plus the folder and a separator cannot fit in MAX_PATH. The
// result is E_FAIL, and the last line logged is an error line.
TEST(PathHelperTest, TooLongNameFails) {
    LogCapture log;
    wchar_t path[MAX_PATH] = {};
    const std::wstring name(MAX_PATH - 5, L'n');
    EXPECT_EQ(E_FAIL, PathHelper::makeFullPathWithModuleDir(path, name.c_str()));
    const auto errors = log.errors();
    ASSERT_FALSE(errors.empty());
    EXPECT_TRUE(endsWith(errors.back(), "Error Code: 0x80004005")) << errors.back();
    // Either null argument is refused with E_POINTER.
    EXPECT_EQ(E_POINTER, PathHelper::makeFullPathWithModuleDir(nullptr, L"x"));
    EXPECT_EQ(E_POINTER, PathHelper::makeFullPathWithModuleDir(path, nullptr));
}

// The plain helpers under PathHelper, which the debug log uses too: nothing is logged.
TEST(ProgramFolderTest, FolderAndFilesBesideTheProgramWithoutLogging) {
    LogCapture log;
    wchar_t folder[MAX_PATH] = {};
    ASSERT_TRUE(getProgramFolder(folder));
    EXPECT_EQ(programFolder().wstring(), folder);
    wchar_t path[MAX_PATH] = {};
    ASSERT_TRUE(makeProgramFilePath(path, L"NotThere.exe"));
    EXPECT_EQ((programFolder() / L"NotThere.exe").wstring(), path);
    const std::wstring name(MAX_PATH - 5, L'n');
    // On failure the function returns false and leaves an empty string, not the path written by
    // the call before.
    EXPECT_FALSE(makeProgramFilePath(path, name.c_str()));
    EXPECT_STREQ(L"", path);
    // lines() covers every captured line, not only errors, so these helpers must write nothing at
    // all.
    EXPECT_TRUE(log.lines().empty());
}

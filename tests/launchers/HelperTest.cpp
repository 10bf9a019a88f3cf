// The launcher helpers in process: registry reads at their edges, their names in the log, and
// the hand-off's bounded wait through the recorded waits (a Tilehop recorder beside this test
// program). The DbgLog.ini beside the program appends every line to test-log.txt.
#include "LauncherMachine.h"
#include "LogCapture.h"
#include "ProgramInstall.h"
#include "RecordedWaits.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "LauncherHelper.h"
#include "ProcessHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

using namespace testing_support;

namespace {

// Written under HKLM in both registry views by the tests below; clean() deletes it from each view
// before and after every test, so no value outlives its test.
constexpr wchar_t kTestKey[] = L"SOFTWARE\\KESTREL\\LauncherHelperTest";
// Result expected from either string read when the value is absent ("Gone"); its code appears in
// the logged "Error Code: 0x80070002" line.
constexpr HRESULT kMissing = static_cast<HRESULT>(0x80070002);
// Fill pattern: any wchar_t still holding it after a read was never written by that read.
constexpr wchar_t kUntouched = 0xAAAA;

// Raw bytes of a wide string, two per character on Windows, with no terminator unless the string
// holds one: L"C:\\TV" gives 10 bytes.
std::vector<std::uint8_t> textBytes(const std::wstring& text) {
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    return std::vector<std::uint8_t>(bytes, bytes + text.size() * sizeof(wchar_t));
}

// Joins the captured lines with newlines so parseProgramLog sees one log text, as it would read
// from the file.
std::vector<ProgramLogLine> parsed(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + "\n";
    }
    return parseProgramLog(text);
}

class LauncherHelpers : public ::testing::Test {
protected:
    // Cleaning on both ends means a test that fails midway still leaves no values behind for the
    // next one.
    void SetUp() override { clean(); }
    void TearDown() override { clean(); }
    static void clean() {
        LauncherMachine::clean();
        reg::deleteTree(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_32KEY);
        reg::deleteTree(HKEY_LOCAL_MACHINE, kTestKey, KEY_WOW64_64KEY);
    }
};

} // namespace

// At the edge of the 520-byte buffer: what can be terminated inside it is read whole, what
// cannot is refused and leaves the buffer untouched.
TEST_F(LauncherHelpers, SpecialValueNeverWritesPastItsBufferAndIsAlwaysTerminated) {
    // Letters cycling A to Z; an odd count such as 3 bytes is one and a half wide characters, so
    // the read must cope with a half character.
    const auto letters = [](size_t bytes) {
        std::vector<std::uint8_t> data(bytes);
        for (size_t i = 0; i < data.size(); ++i) {
            data[i] = static_cast<std::uint8_t>('A' + i % 26);
        }
        return data;
    };
    // `characters` letters, and their terminator when asked.
    const auto text = [](size_t characters, bool terminated) {
        // The leading 'J' keeps the first character distinct from the filler 'x'.
        std::wstring value(characters, L'x');
        value[0] = L'J';
        return textBytes(terminated ? value + L'\0' : value);
    };
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        HRESULT result;
    };
    // 259 characters are 518 bytes; the extra zero byte makes 519, and the read still succeeds.
    // The same length ending in 'A' instead is refused.
    std::vector<std::uint8_t> oddZero = text(259, false);
    oddZero.push_back(0);
    std::vector<std::uint8_t> oddLetter = text(259, false);
    oddLetter.push_back('A');
    // The buffer holds MAX_PATH, 260 characters or 520 bytes. 259 characters plus terminator fill
    // it exactly; 260 characters without a terminator are also 520 bytes, but leave no room for
    // one, so they are refused.
    const Case cases[] = {
        {"one character and its terminator", text(1, true), S_OK},
        {"three bytes", letters(3), S_OK},
        {"258 characters and the terminator", text(258, true), S_OK},
        {"258 characters without terminator", text(258, false), S_OK},
        {"259 characters and the terminator", text(259, true), S_OK},
        {"259 characters without terminator", text(259, false), S_OK},
        {"259 characters and a zero byte", oddZero, S_OK},
        {"259 characters and one more byte", oddLetter, E_FAIL},
        {"260 characters without terminator", text(260, false), E_FAIL},
        {"260 characters and the terminator", text(260, true), E_FAIL},
        {"far longer", letters(4096), E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reg::setBinary(HKEY_LOCAL_MACHINE, kTestKey, L"Value", c.data);
        // The guard lies directly after the buffer, so a write past its 260 characters changes
        // guard values that are checked afterwards.
        struct {
            wchar_t buffer[MAX_PATH];
            wchar_t guard[64];
        } memory;
        std::fill(std::begin(memory.buffer), std::end(memory.buffer), kUntouched);
        std::fill(std::begin(memory.guard), std::end(memory.guard), kUntouched);

        LogCapture log;
        EXPECT_EQ(c.result, getSpecialRegValue(kTestKey, L"Value", memory.buffer, false));
        EXPECT_TRUE(std::all_of(std::begin(memory.guard), std::end(memory.guard),
                                [](wchar_t w) { return w == kUntouched; }));
        if (c.result == S_OK) {
            // Compares only the bytes the value holds; the rest of the buffer is not checked here.
            EXPECT_EQ(0, std::memcmp(memory.buffer, c.data.data(), c.data.size()));
            // Index of the terminator the read must add. For 3 bytes, (3+1)/2 = 2, just past the
            // half character. For 519 bytes, 260 is capped at 259, the last slot.
            const size_t end =
                std::min<size_t>((c.data.size() + 1) / sizeof(wchar_t), MAX_PATH - 1);
            EXPECT_EQ(L'\0', memory.buffer[end]);
            EXPECT_TRUE(log.errors().empty());
        } else {
            // A refused value leaves the whole buffer untouched and logs exactly one error under
            // getSpecialRegValue.
            EXPECT_TRUE(std::all_of(std::begin(memory.buffer), std::end(memory.buffer),
                                    [](wchar_t w) { return w == kUntouched; }));
            const auto errors = parsed(log.errors());
            ASSERT_EQ(1u, errors.size());
            EXPECT_EQ("getSpecialRegValue", errors[0].function);
            EXPECT_EQ("Error Code: 0x80004005", errors[0].message);
        }
    }
}

TEST_F(LauncherHelpers, SpecialValueReadsTheViewAsked) {
    reg::setString(HKEY_LOCAL_MACHINE, kTestKey, L"InstallPath", L"C:\\64", KEY_WOW64_64KEY);
    reg::setString(HKEY_LOCAL_MACHINE, kTestKey, L"InstallPath", L"C:\\32", KEY_WOW64_32KEY);
    // Different strings in the two views show that the flag alone chooses which one is read.
    for (const bool view64 : {true, false}) {
        wchar_t folder[MAX_PATH] = {};
        EXPECT_EQ(S_OK, getSpecialRegValue(kTestKey, L"InstallPath", folder, view64));
        EXPECT_STREQ(view64 ? L"C:\\64" : L"C:\\32", folder);
    }
    BOOL underWow64 = FALSE;
    EXPECT_EQ(S_OK, IsUnderWOW64(underWow64));
    EXPECT_TRUE(underWow64) << "the tests run as 32-bit programs in a 64-bit prefix";
}

TEST_F(LauncherHelpers, StringValueEndsAtItsFirstZeroUnderEitherName) {
    struct Case {
        const char* what;
        std::vector<std::uint8_t> data;
        std::wstring expected;
    };
    // The lengths passed keep the zeros: 7 for the six characters of "C:\\TV\\" and their
    // terminator, 6 for "ab\0cd" with a trailing one. The result stops at the first zero, giving
    // "ab".
    const Case cases[] = {
        {"with its terminator", textBytes(std::wstring(L"C:\\TV\\", 7)), L"C:\\TV\\"},
        {"without terminator", textBytes(L"C:\\TV"), L"C:\\TV"},
        {"an embedded zero", textBytes(std::wstring(L"ab\0cd", 6)), L"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Raw bytes stored as REG_SZ, so whether a terminator is present is up to each case.
        reg::setBinary(HKEY_LOCAL_MACHINE, kTestKey, L"Dir", c.data, REG_SZ);
        // Starting from "old" shows that the value is replaced, not appended to.
        std::wstring startpad = L"old";
        std::wstring tunerdesk = L"old";
        EXPECT_EQ(S_OK, getRegValue(kTestKey, L"Dir", startpad));
        EXPECT_EQ(S_OK, ZapperHelper::GetRegValue(kTestKey, L"Dir", tunerdesk));
        EXPECT_EQ(c.expected, startpad);
        EXPECT_EQ(c.expected, tunerdesk);
    }
}

TEST_F(LauncherHelpers, EachProgramsStringReadLogsUnderItsOwnName) {
    reg::setString(HKEY_LOCAL_MACHINE, kTestKey, L"Dir", L"C:\\TV\\");
    // Both functions run the same sequence. Lines are filtered by function name so that other log
    // lines do not count.
    for (const bool tunerdesk : {false, true}) {
        const std::string name = tunerdesk ? "ZapperHelper::GetRegValue" : "getRegValue";
        SCOPED_TRACE(name);
        LogCapture log;
        std::wstring value;
        EXPECT_EQ(S_OK, tunerdesk ? ZapperHelper::GetRegValue(kTestKey, L"Dir", value)
                                  : getRegValue(kTestKey, L"Dir", value));
        // The read of the absent "Gone" must fail without overwriting the value the first read
        // produced.
        EXPECT_EQ(kMissing, tunerdesk ? ZapperHelper::GetRegValue(kTestKey, L"Gone", value)
                                      : getRegValue(kTestKey, L"Gone", value));
        EXPECT_EQ(L"C:\\TV\\", value) << "kept on failure";
        std::vector<std::string> own;
        for (const ProgramLogLine& line : parsed(log.lines())) {
            if (line.function == name) {
                own.push_back(line.level + " " + line.message);
            }
        }
        // Expected per call: enter, then the info line with the path or the error code, then
        // leave, in that order.
        EXPECT_EQ((std::vector<std::string>{"TRC ENTER " + name, "INF Full Path:C:\\TV\\",
                                            "TRC LEAVE " + name, "TRC ENTER " + name,
                                            "ERR Error Code: 0x80070002", "TRC LEAVE " + name}),
                  own);
    }
}

TEST_F(LauncherHelpers, HandOffWaitsAtMostFiveSecondsForTheCopyBeside) {
    // The recorder is placed beside the test program. Its old log is removed so that only this
    // test's starts are recorded.
    const auto tilehop = programFolder() / L"Tilehop.exe";
    ASSERT_TRUE(placeRecorder(tilehop));
    std::filesystem::remove(tilehop.wstring() + L".log");
    struct Case {
        const char* what;
        // INFINITE lets the wait truly end with the copy; 0 makes it return at once, as if the
        // copy were still running.
        DWORD cut; // how long a wait may really last
        const char* outcome;
        const char* level;
    };
    const Case cases[] = {
        {"the copy ends", INFINITE, "WaitForSingleObject return WAIT_OBJECT_0", "INF"},
        {"the copy is still running", 0, "WaitForSingleObject not return WAIT_OBJECT_0", "ERR"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded_waits::reset();
        recorded_waits::cutObjectWaitsTo(c.cut);
        LogCapture log;
        // Captures the number of the next line, because the outcome must be logged at the call
        // site that LOG_SITE_AS passes.
        const int line = __LINE__ + 1;
        startScreenHandOff(LOG_SITE_AS(LOG_LEVEL_INF, "wWinMain"));
        // Whatever the cut, exactly one wait is made and its bound is 5000 ms.
        EXPECT_EQ(std::vector<DWORD>{5000}, recorded_waits::waitBounds());
        const auto lines = parsed(log.lines());
        const auto outcome = std::find_if(lines.begin(), lines.end(), [&](const ProgramLogLine& l) {
            return l.message == c.outcome;
        });
        ASSERT_NE(lines.end(), outcome);
        EXPECT_EQ(c.level, outcome->level);
        EXPECT_EQ("wWinMain", outcome->function);
        EXPECT_EQ("HelperTest.cpp(" + std::to_string(line) + ")", outcome->source);
    }
    // Without this reset, the 0 ms cut of the last case would carry into later tests, since
    // TearDown does not reset the waits.
    recorded_waits::reset();
    // Both cases add records; the first shows the copy started by its quoted full path.
    const auto records = recorderRecords(tilehop);
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(L"\"" + tilehop.wstring() + L"\"", records[0].commandLine);
}

// Only a path that names its file without the current folder or drive counts as a full path:
// the programs are started by such paths only.
TEST(FullPath, DriveAndNetworkPathsOnly) {
    struct Case {
        const wchar_t* path;
        bool full;
    };
    // Only a drive letter with a backslash, or a server and share, count as full. Drive-relative
    // "C:App.exe", root-relative "\\App.exe", a bare server, device prefixes and a digit in place
    // of a drive letter are all rejected.
    const Case cases[] = {
        {L"C:\\Program Files\\App\\App.exe", true},
        {L"d:\\App.exe", true},
        {L"\\\\server\\share\\App.exe", true},
        {L"App.exe", false},
        {L"Apps\\App.exe", false},
        {L".\\App.exe", false},
        {L"C:App.exe", false},
        {L"\\App.exe", false},
        {L"\\\\server", false},
        {L"\\\\?\\C:\\App.exe", false},
        {L"\\\\.\\pipe\\x", false},
        {L"1:\\App.exe", false},
        {L"", false},
    };
    for (const Case& c : cases) {
        // Converted to a narrow string so the trace prints in gtest output.
        SCOPED_TRACE(std::filesystem::path(c.path).string());
        EXPECT_EQ(c.full, isFullPath(c.path));
    }
}

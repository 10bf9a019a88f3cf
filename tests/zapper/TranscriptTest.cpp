// Zapper's own texts on the whole road: a running Zapper.exe with the debug log at Level 3 on
// the debugger output, a few representative events, and everything it wrote there compared
// line by line with the checked-in transcript ZapperTranscript.txt. Thread ids, times, source
// line numbers and Zapper's folder are masked. A wrong label, a lost line or a changed text
// anywhere fails the test; the transcript it saw is then left beside this program
// (ZapperTranscript.actual.txt) for review.
#include "DebugOutputListener.h"
#include "HidSimControl.h"
#include "KeyboardRecorder.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;

std::string narrow(const std::wstring& text) {
    std::string result;
    for (wchar_t c : text) {
        result.push_back(c < 0x80 ? static_cast<char>(c) : '?');
    }
    return result;
}

// One line of the transcript for one piece of debugger output: its final line feed dropped,
// any other line feed shown as "\n".
std::string transcriptLine(std::wstring text, const std::wstring& folder) {
    if (!text.empty() && text.back() == L'\n') {
        text.pop_back();
    }
    for (size_t at; (at = text.find(folder)) != std::wstring::npos;) {
        text.replace(at, folder.size(), L"<ZAPPER>");
    }
    std::string line = narrow(text);
    static const std::regex threadId(R"(^ \[TID: \d+\] )");
    static const std::regex time(R"(\d\d:\d\d:\d\d\.\d\d\d: )");
    static const std::regex sourceLine(R"(\.(cpp|h)\(\d+\): )");
    line =
        std::regex_replace(line, threadId, " [TID: *] ", std::regex_constants::format_first_only);
    line =
        std::regex_replace(line, time, "hh:mm:ss.mmm: ", std::regex_constants::format_first_only);
    line =
        std::regex_replace(line, sourceLine, ".$1(#): ", std::regex_constants::format_first_only);
    for (size_t at; (at = line.find('\n')) != std::string::npos;) {
        line.replace(at, 1, "\\n");
    }
    return line;
}

std::vector<std::string> readLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

class ZapperTranscript : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"TranscriptSetting",
                                               {
                                                   L"MCE,6F,FFBC,88,0,0,0,0,,0,200,41",
                                                   L"Stop,B7,C,1,0,0,0,0,,0,200,53",
                                                   L"Play,B0,C,1,0,0,0,0,,0,201,11&50",
                                                   L"Guide,8D,FFBC,88,0,0,804,0,,0,100,"
                                                   L"Tunerdesk.exe /tv",
                                                   L"ThreeD,90,FF00,1,0,0,0,0,,0,200,33",
                                                   L"Record,B2,C,1,0,0,0,0,,0,200,52",
                                               }}});
        install_.bridgeScript("WakeupCode=0x90\r\nInstantTVError=0\r\nInstantTVService=0xA5\r\n");
        install_.debugLog("Level=3\r\nDestination=1\r\n");
        ASSERT_TRUE(placeRecorder(install_.folder().path() / L"Tunerdesk.exe"));
        ASSERT_TRUE(output_.start()) << "another debugger output listener runs";
        ASSERT_TRUE(keyboard_.installed());
    }
    void TearDown() override { zapper_registry::reset(); }

    // Zapper's lines so far that contain `text`.
    size_t count(const std::wstring& text) const {
        size_t found = 0;
        for (const DebugLine& line : output_.lines()) {
            found += line.processId == zapper_.id() && line.text.find(text) != std::wstring::npos;
        }
        return found;
    }

    // Waits until every report so far has been handled to its end, so that the next event
    // cannot overtake one still queued.
    void waitForReports(size_t handled) {
        ASSERT_TRUE(hidsim::waitUntilSettled(kTimeoutMs));
        ASSERT_TRUE(waitUntil([&] { return count(L"LEAVE CZapperDlg::OnWmInput") >= handled; },
                              kTimeoutMs));
    }

    void remote(const std::wstring& steps) {
        EXPECT_EQ(0u, runProgram(binPath(L"remote.exe"), steps, kTimeoutMs).value_or(0xFFFF));
    }

    ZapperInstall install_;
    DebugOutputListener output_;
    KeyboardRecorder keyboard_;
    ChildProcess zapper_;
};

} // namespace

TEST_F(ZapperTranscript, RepresentativeEventsWriteTheCheckedInLines) {
    // Start-up, then the wake-up code 0x90: the MCE line.
    zapper_ = install_.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));
    ASSERT_TRUE(keyboard_.waitForCount(2, kTimeoutMs));

    remote(L"click Stop"); // a key line: its press, then its release, which runs nothing
    waitForReports(2);
    remote(L"press Play"); // a hold line, pressed ...
    waitForReports(3);
    remote(L"release Play"); // ... and released
    waitForReports(4);
    ASSERT_TRUE(keyboard_.waitForCount(8, kTimeoutMs));

    // A Rozuroz IV run command: Tunerdesk beside Zapper, with the event's service id.
    const auto tunerdesk = install_.folder().path() / L"Tunerdesk.exe";
    remote(L"press Guide");
    waitForReports(5);
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(tunerdesk).size() == 1; }, kTimeoutMs));
    // Zapper brought its window to the front for the start; the session's desktop stand-in
    // takes the foreground back, without which Wine hands no further HID input (the release
    // would be lost).
    ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
    remote(L"release Guide");
    waitForReports(6);

    remote(L"click 3D"); // the 3D button, then its line
    waitForReports(8);
    ASSERT_TRUE(keyboard_.waitForCount(10, kTimeoutMs));

    // The tile launcher's record notification.
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"record").value_or(0xFFFF));
    ASSERT_TRUE(keyboard_.waitForCount(12, kTimeoutMs));
    ASSERT_TRUE(install_.stop(zapper_));

    std::vector<std::string> actual;
    const std::wstring folder = install_.folder().path().wstring();
    for (const DebugLine& line : output_.lines()) {
        if (line.processId == zapper_.id()) {
            actual.push_back(transcriptLine(line.text, folder));
        }
    }
    const std::vector<std::string> expected = readLines(readFile(windowsPath(TRANSCRIPT_PATH)));
    if (actual != expected) {
        std::string text;
        for (const std::string& line : actual) {
            text += line + "\n";
        }
        writeFile(programFolder() / L"ZapperTranscript.actual.txt", text);
        ADD_FAILURE() << "the transcript differs; what Zapper wrote is in "
                      << narrow((programFolder() / L"ZapperTranscript.actual.txt").wstring());
    }
    for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
        SCOPED_TRACE("line " + std::to_string(i + 1));
        ASSERT_LT(i, actual.size()) << "missing: " << expected[i];
        ASSERT_LT(i, expected.size()) << "more: " << actual[i];
        EXPECT_EQ(expected[i], actual[i]);
    }
}

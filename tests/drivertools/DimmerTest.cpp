// Dimmer as a process against the platform driver stand-in and the keyboard-illumination
// program's window: a table of driver scripts, the exit code each gives and the requests the
// driver received; then the hand-over to the program's window.
#include "PlatformDriverTest.h"
#include "TestSupport.h"

#include <string>
#include <vector>

using namespace drivertools_test;
using namespace testing_support;
using pltsim::Answer;
using pltsim::Block;

namespace {

// The function codes go in word 0 of each request block. A begin and an end bracket one read and
// at most one write of item kItem.
constexpr std::uint32_t kBegin = 0xF100;
constexpr std::uint32_t kEnd = 0xF200;
constexpr std::uint32_t kRead = 0xF300;
constexpr std::uint32_t kWrite = 0xF400;
constexpr std::uint32_t kItem = 0x014E;

// These are the request blocks the driver should receive: the function in word 0, the item in word
// 1, the written setting in word 2, and zeros after that.
const Block kBeginRequest{kBegin, 0, 0, 0, 0, 0};
const Block kReadRequest{kRead, kItem, 0, 0, 0, 0};
const Block kEndRequest{kEnd, 0, 0, 0, 0, 0};
Block writeRequest(std::uint32_t setting) {
    return {kWrite, kItem, setting, 0, 0, 0};
}

// Dimmer looks for a window with both this class and this name. The last test shows that the class
// alone is not enough.
constexpr wchar_t kWindowClass[] = L"QTILKBBWNDCLS";
constexpr wchar_t kWindowName[] = L"QTILKBBWNDNAME";
// One bound covers both the window appearing and the fence line being recorded.
constexpr DWORD kWindowTimeoutMs = 10000;
// A switch message the test posts after Dimmer ended: once the window has recorded it, it has
// recorded everything Dimmer posted before.
constexpr WPARAM kFenceParameter = 0x7E57;
// 0x7E57 is 32343 in decimal, so the fence is logged as "wParam=32343". Dimmer's own switch is
// logged with zero in both parameters.
const std::string kDimmerLine = "WND_MSG_KBB_SWITCH wParam=0 lParam=0";
const std::string kFenceLine = "WND_MSG_KBB_SWITCH wParam=32343 lParam=0";

// The keyboard-illumination program's stand-in (kbbwindow.exe), with its window under a name.
class ProgramWindow {
public:
    // The name and the log path are quoted so that spaces in either survive the command line.
    // process_ is assigned in the constructor body, after folder_ and log_ have been initialized.
    explicit ProgramWindow(const std::wstring& name) : name_(name) {
        process_ = ChildProcess::start(binPath(L"kbbwindow.exe"),
                                       L"--name \"" + name + L"\" --log \"" + log_ + L"\"");
    }

    // Bounded: the window exists.
    bool waitUntilShown() const {
        // This returns false at once if the process never started. Otherwise it polls FindWindowW
        // until the window exists or 10 s pass.
        return process_.started() &&
               waitUntil([&] { return window() != nullptr; }, kWindowTimeoutMs);
    }

    // Every switch message the window received, once those posted so far have arrived.
    std::vector<std::string> receivedMessages() const {
        // RegisterWindowMessageW gives the same id in every process for the same string, so the
        // test posts the very message Dimmer posts.
        const UINT message = ::RegisterWindowMessageW(L"WND_MSG_KBB_SWITCH");
        EXPECT_TRUE(::PostMessageW(window(), message, kFenceParameter, 0));
        std::vector<std::string> lines;
        const bool fenced = waitUntil(
            [&] {
                lines = readLines();
                // Each try rereads the whole log. Success needs the fence to be the last line, so
                // any line after it keeps the wait going until the timeout.
                return !lines.empty() && lines.back() == kFenceLine;
            },
            kWindowTimeoutMs);
        EXPECT_TRUE(fenced) << "the window did not record the test's own message";
        if (fenced) {
            // Only the fence is removed, leaving what others posted. After a timeout the lines are
            // returned as read.
            lines.pop_back();
        }
        return lines;
    }

private:
    HWND window() const { return ::FindWindowW(kWindowClass, name_.c_str()); }

    // Only text ended by CRLF counts as a line. A line still being written is left out, so a
    // half-written fence line never matches.
    std::vector<std::string> readLines() const {
        const std::string text = readFile(folder_.file(L"kbbwindow.log"));
        std::vector<std::string> lines;
        size_t start = 0;
        for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
            lines.push_back(text.substr(start, end - start));
        }
        return lines;
    }

    std::wstring name_;
    TempFolder folder_;
    // This needs folder_ to be declared, and so initialized, before log_.
    std::wstring log_ = folder_.file(L"kbbwindow.log");
    ChildProcess process_;
};

// Dimmer's tests own the session's illumination program window: none may run at the start.
class DimmerTest : public PlatformDriverTest {
protected:
    // The ASSERT in SetUp stops the test. A window left running would take Dimmer's switch, and
    // the toggle tests would then see no driver requests.
    void SetUp() override {
        PlatformDriverTest::SetUp();
        ASSERT_EQ(nullptr, ::FindWindowW(kWindowClass, kWindowName))
            << "an illumination program window already runs in the session";
    }
};

using DimmerToggles = DimmerTest;
using DimmerHandOver = DimmerTest;

} // namespace

// Begin goes on when the low 16 bits of its word 0 are 0 or start with 0x81, so 0x12340000 counts
// as 0. A failed call or an answer of 16 of the block's 24 bytes gives status 0x44 and a zeroed
// answer. A zeroed read means setting 0, which is written as 1. Any set bit in the high 16 bits of
// the read's word 0 skips the write. The exit code is 1 once begin is accepted, even if the write
// or the end fails.
TEST_F(DimmerToggles, DriverScriptsGiveTheirExitCodesAndRequests) {
    struct Case {
        const char* what;
        std::vector<Answer> answers;
        DWORD exitCode;
        std::vector<Block> requests;
    };
    const Case cases[] = {
        {"setting 0: writes 1", {}, 1, {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
        {"begin status 0x8100 proceeds as 0",
         {{kBegin, 0, 0x8100}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
        {"begin status 0x8000: nothing toggled, no end", {{kBegin, 0, 0x8000}}, 0, {kBeginRequest}},
        {"begin status 0x0044: nothing toggled, no end", {{kBegin, 0, 0x0044}}, 0, {kBeginRequest}},
        {"the begin status is the low 16 bits of word 0",
         {{kBegin, 0, 0x12340000}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
        {"a failed begin call", {{kBegin, 0, 0, 0, kStatusUnsuccessful}}, 0, {kBeginRequest}},
        {"a begin answering 16 bytes is a failed call (status 0x44)",
         {{kBegin, 0, 0, 0, 0, 16}},
         0,
         {kBeginRequest}},
        {"read 1: writes 0",
         {{kRead, kItem, 0, 1}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(0), kEndRequest}},
        {"read 5: writes 0",
         {{kRead, kItem, 0, 5}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(0), kEndRequest}},
        {"a read answering 0x00010000 in word 0: no write, still an end",
         {{kRead, kItem, 0x00010000, 1}},
         1,
         {kBeginRequest, kReadRequest, kEndRequest}},
        // The scripted answer would skip the write, or write 0; the zeroed answer writes 1.
        {"a failed read call reads as 0",
         {{kRead, kItem, 0x00010000, 1, kStatusUnsuccessful}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
        {"a read answering 16 bytes is a failed call, whatever they held",
         {{kRead, kItem, 0, 1, 0, 16}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
        {"a failed write: still an end and exit code 1",
         {{kWrite, kItem, 0, 0, kStatusUnsuccessful}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
        {"a failed end: exit code 1",
         {{kEnd, 0, 0, 0, kStatusUnsuccessful}},
         1,
         {kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ERROR_SUCCESS, device_.reset());
        script(c.answers);
        // The exit code compared here is the value Dimmer.exe returned.
        EXPECT_EQ(c.exitCode, run(L"Dimmer.exe"));
        // The device opened once, without sharing, for all the requests.
        expectRequests(c.requests, kShareNone);
    }
}

// With no driver and no window, Dimmer exits with 0 and sends no request at all.
TEST_F(DimmerToggles, NoProgramWindowAndNoDriverTouchNothing) {
    ASSERT_EQ(ERROR_SUCCESS, device_.setPresent(false));
    EXPECT_EQ(0u, run(L"Dimmer.exe"));
    expectRequests({}, kShareNone);
}

TEST_F(DimmerHandOver, TheProgramWindowGetsTheSwitchAndTheDriverIsUntouched) {
    const ProgramWindow program(kWindowName);
    ASSERT_TRUE(program.waitUntilShown());

    EXPECT_EQ(0u, run(L"Dimmer.exe"));
    // Dimmer posts exactly one switch, with wParam 0 and lParam 0, and never opens the driver.
    EXPECT_EQ(std::vector<std::string>{kDimmerLine}, program.receivedMessages());
    expectRequests({}, kShareNone);
}

TEST_F(DimmerHandOver, AWindowOfTheClassWithAnotherNameDoesNotCount) {
    const ProgramWindow other(L"QTILKBBWNDNAME2");
    ASSERT_TRUE(other.waitUntilShown());

    EXPECT_EQ(1u, run(L"Dimmer.exe"));
    // The other window receives nothing, and Dimmer goes the driver way instead, with exit code 1.
    EXPECT_EQ(std::vector<std::string>{}, other.receivedMessages());
    expectRequests({kBeginRequest, kReadRequest, writeRequest(1), kEndRequest}, kShareNone);
}

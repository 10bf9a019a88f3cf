// tablecheck --explain as a user runs it: a table where a disc line, a window line and a plain
// line share the Play button, with the disc in the optical drive D: and the window in front
// set by the test for each state; the program reads them as Zapper's conditions do. No Zapper
// runs meanwhile: the explanation tells what Zapper would run.
#include "TestDrives.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 30000;
constexpr wchar_t kFrontClass[] = L"KestrelExplainFront";
constexpr wchar_t kOtherClass[] = L"KestrelExplainOther";
constexpr wchar_t kDvdVideo[] = L"VIDEO_TS\\VIDEO_TS.IFO";
constexpr wchar_t kBluRay[] = L"BDMV\\index.bdmv";

// Play (consumer control 0xB0): on a DVD-Video disc Ctrl+D, with the test's front window in
// front Ctrl+W, else PlayPause; and a line in a set that is off.
constexpr char kSharedButtonTable[] =
    "[RemoteSetting] = 1\n"
    "DiscPlay,B0,C,1,0,0,202,0,,0,200,11&44\n"
    "WindowPlay,B0,C,1,0,0,401,0,KestrelExplainFront,0,200,11&57\n"
    "Play,B0,C,1,0,0,0,0,,0,200,B3\n"
    "Stop,B7,C,1,0,0,0,0,,0,200,B2\n"
    "[OldSetting] = 0\n"
    "OldPlay,B0,C,1,0,0,0,0,,0,200,50\n";

struct Outcome {
    DWORD exitCode = 99;
    std::string text;
};

class ExplainButton : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const wchar_t* name : {kFrontClass, kOtherClass}) {
            WNDCLASSW windowClass = {};
            windowClass.lpfnWndProc = ::DefWindowProcW;
            windowClass.hInstance = ::GetModuleHandleW(nullptr);
            windowClass.lpszClassName = name;
            ASSERT_NE(0, ::RegisterClassW(&windowClass));
        }
        // The session's desktop stand-in takes the foreground once as it starts: the tests
        // put their windows in front after that.
        ASSERT_TRUE(waitUntil(
            [] {
                return ::FindWindowW(L"KestrelDesktopStandIn", nullptr) != nullptr &&
                       ::GetForegroundWindow() != nullptr;
            },
            kTimeoutMs));
    }
    void SetUp() override {
        test_drives::reset();
        writeFile(folder_.file(L"table.txt"), kSharedButtonTable);
    }
    void TearDown() override {
        for (HWND window : windows_) {
            ::DestroyWindow(window);
        }
        test_drives::reset();
    }

    void putInFront(const wchar_t* className) {
        const HWND window =
            ::CreateWindowExW(0, className, L"Explained", WS_OVERLAPPEDWINDOW, 10, 10, 300, 200,
                              nullptr, nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(nullptr, window);
        windows_.push_back(window);
        ::ShowWindow(window, SW_SHOWNORMAL);
        ASSERT_TRUE(::SetForegroundWindow(window));
        ASSERT_EQ(window, ::GetForegroundWindow());
    }

    Outcome explain(const std::wstring& button, const std::wstring& table = L"table.txt") {
        const std::wstring output = folder_.file(L"explained.txt");
        ChildProcess program = ChildProcess::startWithOutput(
            binPath(L"tablecheck.exe"),
            L"--explain " + button + L" \"" + folder_.file(table) + L"\"", output);
        Outcome outcome;
        outcome.exitCode = program.wait(kTimeoutMs).value_or(99);
        outcome.text = readFile(output);
        return outcome;
    }

    TempFolder folder_;
    std::vector<HWND> windows_;
};

// The text of one line's entry: from its name to the next entry.
std::string entryOf(const std::string& text, const std::string& name) {
    const size_t start = text.find("  RemoteSetting\\" + name + "  ");
    if (start == std::string::npos) {
        return "(no entry " + name + ")";
    }
    // The entry's own lines are indented further; the next entry, or the summary, is not.
    size_t end = text.find('\n', start);
    while (end != std::string::npos && text.compare(end + 1, 3, "   ") == 0) {
        end = text.find('\n', end + 1);
    }
    return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
}

void expectIn(const std::string& text, const std::string& part) {
    EXPECT_NE(std::string::npos, text.find(part)) << "missing: " << part << "\nin:\n" << text;
}

} // namespace

TEST_F(ExplainButton, EachStateOfDiscAndWindowRunsItsLineAndSaysWhyTheOthersDoNot) {
    struct State {
        const char* what;
        const wchar_t* disc; // marker in D:, or none
        const wchar_t* front;
        std::vector<std::pair<std::string, std::string>> entries; // line, text in its entry
        std::string runs;
    };
    const std::string earlier = "skipped: an earlier line would run first";
    const std::string fails = "skipped: its condition does not hold";
    const std::vector<State> states = {
        {"no disc, another window in front",
         nullptr,
         kOtherClass,
         {{"Line001", fails},
          {"Line001", "saw    the first optical drive D: holds no disc of a kind Zapper knows"},
          {"Line002", fails},
          {"Line002", "saw    in front is a window of class \"KestrelExplainOther\" titled "
                      "\"Explained\""},
          {"Line002", "when   the window in front is of class \"KestrelExplainFront\""},
          {"Line003", "would run"}},
         "Zapper would run RemoteSetting\\Line003\n        do     press PlayPause"},
        {"a DVD-Video disc, another window in front",
         kDvdVideo,
         kOtherClass,
         {{"Line001", "would run"},
          {"Line001", "saw    the first optical drive D: holds a DVD-Video disc"},
          {"Line002", earlier},
          {"Line003", earlier}},
         "Zapper would run RemoteSetting\\Line001\n        do     press Ctrl+D"},
        {"no disc, the application in front",
         nullptr,
         kFrontClass,
         {{"Line001", fails},
          {"Line002", "would run"},
          {"Line002", "saw    in front is a window of class \"KestrelExplainFront\""},
          {"Line003", earlier}},
         "Zapper would run RemoteSetting\\Line002\n        do     press Ctrl+W"},
        {"a Blu-ray disc, the application in front",
         kBluRay,
         kFrontClass,
         {{"Line001", fails},
          {"Line001", "saw    the first optical drive D: holds a Blu-ray disc"},
          {"Line002", "would run"},
          {"Line003", earlier}},
         "Zapper would run RemoteSetting\\Line002\n        do     press Ctrl+W"},
    };
    for (const State& state : states) {
        SCOPED_TRACE(state.what);
        test_drives::reset();
        if (state.disc) {
            test_drives::insert(test_drives::kFirst, {state.disc});
        }
        putInFront(state.front);
        const Outcome outcome = explain(L"000C:01:B0");
        EXPECT_EQ(0u, outcome.exitCode);
        for (const auto& [line, text] : state.entries) {
            SCOPED_TRACE(line);
            expectIn(entryOf(outcome.text, line), text);
        }
        expectIn(outcome.text, state.runs);
        // The line of a set that is off, and the other button's line, are told apart.
        expectIn(outcome.text, "OldSetting\\Line001  skipped: its set OldSetting is off");
        EXPECT_EQ(std::string::npos, outcome.text.find("Line004")) << outcome.text;
    }
}

TEST_F(ExplainButton, ByALinesNameAndWhenNoLineRuns) {
    putInFront(kOtherClass);
    // By the name of a line: Stop is consumer control 0xB7.
    Outcome outcome = explain(L"Stop");
    EXPECT_EQ(0u, outcome.exitCode);
    expectIn(outcome.text, "Button 000C:01:B7, pressed");
    expectIn(outcome.text,
             "Zapper would run RemoteSetting\\Line004\n        do     press MediaStop");

    // Without the plain line, neither condition holds: nothing runs, exit code 1.
    writeFile(folder_.file(L"conditioned.txt"),
              "[RemoteSetting] = 1\n"
              "DiscPlay,B0,C,1,0,0,202,0,,0,200,11&44\n"
              "WindowPlay,B0,C,1,0,0,401,0,KestrelExplainFront,0,200,11&57\n");
    outcome = explain(L"000C:01:B0", L"conditioned.txt");
    EXPECT_EQ(1u, outcome.exitCode);
    expectIn(outcome.text, "No line would run for the button 000C:01:B0 now.");

    // A button no line has.
    outcome = explain(L"FFBC:88:0D");
    EXPECT_EQ(1u, outcome.exitCode);
    expectIn(outcome.text, "No line of this table has the button FFBC:88:0D.");
}

TEST_F(ExplainButton, AnUnreadableTableOrButtonGivesTwo) {
    EXPECT_EQ(2u, explain(L"000C:01:B0", L"missing.txt").exitCode);
    for (const wchar_t* button : {L"Rewind", L"C:1", L"C:1:B0:1", L"C::B0", L"C:1:G0"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(button)));
        EXPECT_EQ(2u, explain(button).exitCode);
    }
    // A name close to a line's: the line's name is suggested.
    const Outcome misspelt = explain(L"Stpo");
    EXPECT_EQ(2u, misspelt.exitCode);
    expectIn(misspelt.text, "tablecheck: Stpo is neither PAGE:USAGE:CODE in hexadecimal nor the "
                            "name of a line of the table; did you mean Stop?");
    EXPECT_EQ(std::string::npos, explain(L"Rewind").text.find("did you mean"));
}

// --explain run at a console whose window is in front: the test's own console, which the
// checker shares, is put in front. A suite of its own, so that no other test runs in the
// process whose console it changes.
class ExplainAtTheConsole : public ExplainButton {};

TEST_F(ExplainAtTheConsole, InFrontSaysSoAndPointsToLearn) {
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    const HWND console = ::GetConsoleWindow();
    ASSERT_NE(nullptr, console);
    ::SetForegroundWindow(console);
    ASSERT_TRUE(waitUntil([&] { return ::GetForegroundWindow() == console; }, kTimeoutMs));
    const Outcome outcome = explain(L"000C:01:B0");
    ::FreeConsole();
    EXPECT_EQ(0u, outcome.exitCode);
    expectIn(entryOf(outcome.text, "Line002"),
             "note   the window in front is this console, where the checker runs");
    expectIn(outcome.text, "Zapper would run RemoteSetting\\Line003");
}

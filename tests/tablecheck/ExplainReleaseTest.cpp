// The explanation of a release, in process: Zapper's walk decides at the button's first line,
// which runs again only when it holds keys. The lines have no condition, so nothing of the
// machine takes part.
#include "Explain.h"
#include "Findings.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

using namespace tablecheck;

namespace {

// Puts the switched-on set RemoteSetting before the given lines, so every line belongs to an
// active set and only the lines' order and kind decide the walk.
Key table(const std::wstring& lines) {
    return cleanTable(L"[RemoteSetting] = 1\n" + lines);
}

// Collects each explained line's outcome in table order, lines the walk never reached included, so
// one comparison checks the whole walk.
std::vector<LineOutcome> outcomes(const Explanation& explained) {
    std::vector<LineOutcome> lines;
    for (const ExplainedLine& line : explained.lines) {
        lines.push_back(line.outcome);
    }
    return lines;
}

// Page 000C, usage 01, code B0, which the tables write as B0,C,1: the Play button that every line
// in these tables names.
constexpr ButtonId kPlay{0x000C, 0x0001, 0x00B0};
// The same two lines in both orders; they differ only in 201 against 200 and their keys, and the
// assertions below show Hold holding Ctrl+P while Plain presses PlayPause.
constexpr wchar_t kHoldFirst[] = L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n"
                                 L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n";
constexpr wchar_t kPlainFirst[] = L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n"
                                  L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n";

} // namespace

// A release is decided at the button's first line alone: a hold line there runs again and the
// second line counts as beaten by it, while an ordinary line there ends the walk and leaves the
// second line unreached.
TEST(ExplainRelease, AHoldLineFirstRunsAgainAnOrdinaryLineFirstStopsTheWalk) {
    FakeMachine machine;
    Explanation explained = explainButton(table(kHoldFirst), Source::file, kPlay, true, machine);
    EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
    EXPECT_EQ((std::vector<LineOutcome>{LineOutcome::runs, LineOutcome::earlierLineRuns}),
              outcomes(explained));
    EXPECT_EQ(L"release: Zapper runs RemoteSetting\\Line001 again: its held keys go up\n"
              L"        do     hold Ctrl+P down while the button is held\n",
              explanationText(explained));

    // The true argument asks for the release rather than the press; the same machine serves every
    // call because no line has a condition.
    explained = explainButton(table(kPlainFirst), Source::file, kPlay, true, machine);
    EXPECT_EQ(ButtonOutcome::releaseNothingToDo, explained.outcome);
    EXPECT_EQ((std::vector<LineOutcome>{LineOutcome::releaseStops, LineOutcome::releaseNotReached}),
              outcomes(explained));
    EXPECT_EQ(L"release: nothing to do (not a hold line)\n", explanationText(explained));

    // The same table pressed: the ordinary line runs.
    explained = explainButton(table(kPlainFirst), Source::file, kPlay, false, machine);
    EXPECT_EQ((std::vector<LineOutcome>{LineOutcome::runs, LineOutcome::earlierLineRuns}),
              outcomes(explained));
    expectIn(explanationText(explained),
             L"Zapper runs RemoteSetting\\Line001\n        do     press PlayPause");
}

// A release after its press: the verdict says what Zapper does at the release, in one line.
// A hold line that ran for the press but no longer applies (its window is gone) does not run
// again, and Zapper lets its keys go up all the same.
TEST(ExplainRelease, AfterItsPressTheVerdictIsWhatZapperDoesAtTheRelease) {
    // The WindowHold line names this class, so creating or destroying a window of it switches that
    // line's condition on or off.
    constexpr wchar_t kClass[] = L"KestrelExplainHeld";
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kClass;
    // RegisterClassW returns zero if the class already exists, for example after an earlier run
    // that did not unregister it, and the test then stops here.
    ASSERT_NE(0, ::RegisterClassW(&windowClass));
    const std::wstring lines = L"WindowHold,B0,C,1,0,0,404,0,KestrelExplainHeld,0,201,11&50\n"
                               L"Play,B0,C,1,0,0,0,0,,0,200,B3\n";
    FakeMachine machine;
    const Key root = table(lines);
    struct Case {
        const char* what;
        bool windowAtPress;
        bool windowAtRelease;
        ButtonOutcome outcome;
        std::wstring verdict;
    };
    const Case cases[] = {
        {"the hold line applies at both", true, true, ButtonOutcome::lineRuns,
         L"release: Zapper runs RemoteSetting\\Line001 again: its held keys go up\n"},
        {"the hold line no longer applies", true, false, ButtonOutcome::releaseLetsGo,
         L"release: Zapper lets go of Ctrl+P, which the hold line RemoteSetting\\Line001 "
         L"pressed; no line runs again (the line that ran for the press no longer applies)\n"},
        {"the press ran the ordinary line", false, false, ButtonOutcome::releaseNothingToDo,
         L"release: nothing to do (not a hold line)\n"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        // A zero-size popup that is never shown: the first case shows the hold line applying while
        // such a window merely exists.
        const auto window = [&] {
            return ::CreateWindowExW(0, kClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                     ::GetModuleHandleW(nullptr), nullptr);
        };
        HWND held = test.windowAtPress ? window() : nullptr;
        // The press is explained while the window state at press holds; then the window may go
        // before the release is explained against that press.
        const Explanation press = explainButton(root, Source::file, kPlay, false, machine);
        if (held && !test.windowAtRelease) {
            ::DestroyWindow(held);
            held = nullptr;
        }
        // Passing &press lets the release see which line ran for the press, which separates
        // letting go of held keys from having nothing to do.
        const Explanation release =
            explainButton(root, Source::file, kPlay, true, machine, std::nullopt, &press);
        // Destroying the window here leaves none of the class for the next case, and
        // UnregisterClassW after the loop needs all of them gone.
        if (held) {
            ::DestroyWindow(held);
        }
        EXPECT_EQ(test.outcome, release.outcome);
        const std::wstring text = explanationText(release);
        // The verdict must open the text, not just appear somewhere in it.
        EXPECT_EQ(0u, text.find(test.verdict)) << testing::PrintToString(text);
        // None of these outcomes may fall back to the generic wording for a button with no running
        // line.
        EXPECT_EQ(std::wstring::npos, text.find(L"No line runs")) << testing::PrintToString(text);
    }
    ::UnregisterClassW(kClass, ::GetModuleHandleW(nullptr));

    // A button no line has.
    const Explanation none =
        explainButton(root, Source::file, ButtonId{0x000C, 0x0001, 0x00B7}, true, machine);
    // Code B7 belongs to no line in this table, so the release has nothing to decide at all.
    EXPECT_EQ(L"release: nothing to do (no line has the button)\n", explanationText(none));
}

// Without a running Zapper the same facts are told as what Zapper would run.
TEST(ExplainRelease, WithoutZapperTheWordsAreWhatItWouldRun) {
    FakeMachine machine;
    // With no Zapper running, every verdict is worded conditionally, a release's included, and
    // "Zapper runs" must not appear anywhere.
    machine.zapper.running = false;
    const Explanation explained =
        explainButton(table(kPlainFirst), Source::file, kPlay, false, machine);
    const std::wstring text = explanationText(explained);
    expectIn(text, L"RemoteSetting\\Line001  would run\n");
    expectIn(text, L"RemoteSetting\\Line002  skipped: an earlier line would run first");
    expectIn(text, L"Zapper would run RemoteSetting\\Line001\n        do     press PlayPause");
    EXPECT_EQ(std::wstring::npos, text.find(L"Zapper runs")) << testing::PrintToString(text);
    expectIn(explanationText(explainButton(table(kHoldFirst), Source::file, kPlay, true, machine)),
             L"release: Zapper would run RemoteSetting\\Line001 again");
}

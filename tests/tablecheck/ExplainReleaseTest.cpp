// The explanation of a release, in process: Zapper's walk decides at the button's first line,
// which runs again only when it holds keys. The lines have no condition, so nothing of the
// machine takes part.
#include "Explain.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tablecheck;

namespace {

Key table(const std::wstring& lines) {
    Key root;
    std::vector<Finding> findings;
    readTableText(L"[RemoteSetting] = 1\n" + lines, L"table.txt", root, findings);
    EXPECT_TRUE(findings.empty());
    return root;
}

void expectIn(const std::wstring& text, const std::wstring& part) {
    EXPECT_NE(std::wstring::npos, text.find(part))
        << "missing: " << testing::PrintToString(part) << "\nin:\n"
        << testing::PrintToString(text);
}

std::vector<LineOutcome> outcomes(const Explanation& explained) {
    std::vector<LineOutcome> lines;
    for (const ExplainedLine& line : explained.lines) {
        lines.push_back(line.outcome);
    }
    return lines;
}

constexpr ButtonId kPlay{0x000C, 0x0001, 0x00B0};
constexpr wchar_t kHoldFirst[] = L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n"
                                 L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n";
constexpr wchar_t kPlainFirst[] = L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n"
                                  L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n";

} // namespace

TEST(ExplainRelease, AHoldLineFirstRunsAgainAnOrdinaryLineFirstStopsTheWalk) {
    FakeMachine machine;
    Explanation explained = explainButton(table(kHoldFirst), Source::file, kPlay, true, machine);
    EXPECT_EQ(ButtonOutcome::lineRuns, explained.outcome);
    EXPECT_EQ((std::vector<LineOutcome>{LineOutcome::runs, LineOutcome::earlierLineRuns}),
              outcomes(explained));
    std::wstring text = explanationText(explained);
    expectIn(text, L"RemoteSetting\\Line001  runs again for the release: its held keys go up");
    expectIn(text, L"RemoteSetting\\Line002  skipped: an earlier line already runs");

    explained = explainButton(table(kPlainFirst), Source::file, kPlay, true, machine);
    EXPECT_EQ(ButtonOutcome::noLineRuns, explained.outcome);
    EXPECT_EQ((std::vector<LineOutcome>{LineOutcome::releaseStops, LineOutcome::releaseNotReached}),
              outcomes(explained));
    text = explanationText(explained);
    expectIn(text, L"RemoteSetting\\Line001  skipped: a release runs a button's first line only "
                   L"when it holds keys, and this one does not: nothing runs");
    expectIn(text, L"RemoteSetting\\Line002  skipped: not reached: the release stopped at an "
                   L"earlier line");
    expectIn(text, L"No line runs for the button 000C:01:B0 now.");

    // The same table pressed: the ordinary line runs.
    explained = explainButton(table(kPlainFirst), Source::file, kPlay, false, machine);
    EXPECT_EQ((std::vector<LineOutcome>{LineOutcome::runs, LineOutcome::earlierLineRuns}),
              outcomes(explained));
    expectIn(explanationText(explained),
             L"Zapper runs RemoteSetting\\Line001\n        do     press PlayPause");
}

// Without a running Zapper the same facts are told as what Zapper would run.
TEST(ExplainRelease, WithoutZapperTheWordsAreWhatItWouldRun) {
    FakeMachine machine;
    const Explanation explained =
        explainButton(table(kPlainFirst), Source::file, kPlay, false, machine);
    const std::wstring text = explanationText(explained, ZapperPresence::notRunning);
    expectIn(text, L"RemoteSetting\\Line001  would run\n");
    expectIn(text, L"RemoteSetting\\Line002  skipped: an earlier line would run first");
    expectIn(text, L"Zapper would run RemoteSetting\\Line001\n        do     press PlayPause");
    EXPECT_EQ(std::wstring::npos, text.find(L"Zapper runs")) << testing::PrintToString(text);
}

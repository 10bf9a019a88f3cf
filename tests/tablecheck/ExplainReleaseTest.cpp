// The explanation of a release, in process: Zapper's walk decides at the button's first line,
// which runs again only when it holds keys. The lines have no condition, so nothing of the
// machine takes part.
#include "Explain.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

tablecheck::Key table(const std::wstring& lines) {
    tablecheck::Key root;
    std::vector<tablecheck::Finding> findings;
    tablecheck::readTableText(L"[RemoteSetting] = 1\n" + lines, L"table.txt", root, findings);
    EXPECT_TRUE(findings.empty());
    return root;
}

void expectIn(const std::wstring& text, const std::wstring& part) {
    EXPECT_NE(std::wstring::npos, text.find(part))
        << "missing: " << testing::PrintToString(part) << "\nin:\n"
        << testing::PrintToString(text);
}

constexpr tablecheck::ButtonId kPlay{0x000C, 0x0001, 0x00B0};

} // namespace

TEST(ExplainRelease, AHoldLineFirstRunsAgainAnOrdinaryLineFirstStopsTheWalk) {
    FakeMachine machine;
    tablecheck::Explanation explained =
        tablecheck::explainButton(table(L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n"
                                        L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n"),
                                  tablecheck::Source::file, kPlay, true, machine);
    EXPECT_TRUE(explained.lineRuns);
    expectIn(explained.text, L"RemoteSetting\\Line001  runs again for the release: its held keys "
                             L"go up");
    expectIn(explained.text, L"RemoteSetting\\Line002  skipped: an earlier line already runs");

    explained = tablecheck::explainButton(table(L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n"
                                                L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n"),
                                          tablecheck::Source::file, kPlay, true, machine);
    EXPECT_FALSE(explained.lineRuns);
    expectIn(explained.text, L"RemoteSetting\\Line001  skipped: a release runs a button's first "
                             L"line only when it holds keys, and this one does not: nothing runs");
    expectIn(explained.text,
             L"RemoteSetting\\Line002  skipped: not reached: the release stopped at an earlier "
             L"line");
    expectIn(explained.text, L"No line runs for the button 000C:01:B0 now.");

    // The same table pressed: the ordinary line runs.
    explained = tablecheck::explainButton(table(L"Plain,B0,C,1,0,0,0,0,,0,200,B3\n"
                                                L"Hold,B0,C,1,0,0,0,0,,0,201,11&50\n"),
                                          tablecheck::Source::file, kPlay, false, machine);
    EXPECT_TRUE(explained.lineRuns);
    expectIn(explained.text, L"Zapper runs RemoteSetting\\Line001\n        do     press PlayPause");
}

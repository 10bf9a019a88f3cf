// tablecheck --learn's listening in process: it ends at the console's Ctrl+C, sent as a real
// console control event to the test's own console while the listening runs.
#include "Learn.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

std::atomic<int> unhandled{0};

// Installed before the listening's own handler, so called only when that one does not take
// the event; it ends the listening all the same, so that the test ends.
BOOL WINAPI fallbackHandler(DWORD control) {
    if (control != CTRL_C_EVENT) {
        return FALSE;
    }
    ++unhandled;
    tablecheck::stopLearning();
    return TRUE;
}

} // namespace

TEST(LearnStop, EndsAtTheConsolesCtrlC) {
    // A console of the test's own, so that the event reaches no other program, with Ctrl+C
    // processing on as at a user's prompt.
    ::FreeConsole();
    ASSERT_TRUE(::AllocConsole());
    ASSERT_TRUE(::SetConsoleCtrlHandler(nullptr, FALSE));
    ASSERT_TRUE(::SetConsoleCtrlHandler(fallbackHandler, TRUE));

    std::atomic<bool> listening{false};
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        if (testing_support::waitUntil([&] { return listening.load(); }, 10000)) {
            sent = ::GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) != FALSE;
        }
    });
    const tablecheck::Key table;
    std::wstring problem;
    const bool listened = tablecheck::learnButtons(
        table, tablecheck::Source::file, 0,
        [&](const std::wstring& text) {
            if (text.find(L"Listening") != std::wstring::npos) {
                listening = true;
            }
        },
        problem);
    sender.join();
    ::SetConsoleCtrlHandler(fallbackHandler, FALSE);
    ::FreeConsole();
    EXPECT_TRUE(listened) << testing::PrintToString(problem);
    EXPECT_TRUE(sent.load());
    EXPECT_EQ(0, unhandled.load());
}

// tablecheck --learn's listening in process: it ends when told, as the console's Ctrl+C tells
// it, from another thread.
#include "Learn.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

TEST(LearnStop, EndsWhenToldFromAnotherThread) {
    std::atomic<bool> listening{false};
    std::atomic<bool> told{false};
    std::thread stopper([&] {
        if (testing_support::waitUntil([&] { return listening.load(); }, 10000)) {
            told = true;
            tablecheck::stopLearning();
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
    stopper.join();
    EXPECT_TRUE(listened) << testing::PrintToString(problem);
    EXPECT_TRUE(told.load());
}

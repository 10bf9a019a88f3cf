// A test program that starts threads in its last moment, after its tests, as GoogleTest
// starts its watcher thread at a test's first report: run many times by
// thread-starts-test.sh, it must never end by a fault.
#include <gtest/gtest.h>

#include <windows.h>

namespace {

constexpr int kThreads = 20;

DWORD WINAPI returnAtOnce(void*) {
    return 0;
}

// Its tear-down is the last code of the program's before the program ends.
class ThreadsAtTheEnd : public ::testing::Environment {
public:
    void TearDown() override {
        for (int i = 0; i < kThreads; ++i) {
            if (const HANDLE thread =
                    ::CreateThread(nullptr, 0, returnAtOnce, nullptr, 0, nullptr)) {
                ::CloseHandle(thread);
            }
        }
    }
};

::testing::Environment* const threadsAtTheEnd =
    ::testing::AddGlobalTestEnvironment(new ThreadsAtTheEnd);

} // namespace

TEST(ThreadsAtTheEndProbe, Runs) {
    EXPECT_NE(nullptr, threadsAtTheEnd);
}

// The wait of the test programs' end for threads still starting (ThreadStarts.h).
#include "ThreadStarts.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kStartBoundMs = 10000;
// How long a suspended thread is shown not to start: it never does before it is resumed.
constexpr DWORD kNotStartedMs = 200;

DWORD WINAPI returnAtOnce(void*) {
    return 0;
}

} // namespace

// A thread made suspended is listed from its creation but starts only once resumed, as a
// thread that a loaded machine has not yet run.
TEST(ThreadStarts, AThreadStillStartingIsAwaited) {
    DWORD id = 0;
    const UniqueHandle thread(
        ::CreateThread(nullptr, 0, returnAtOnce, nullptr, CREATE_SUSPENDED, &id));
    ASSERT_TRUE(thread.valid()) << ::GetLastError();
    EXPECT_FALSE(thread_starts::awaitOtherThreadsStarted(kNotStartedMs));
    ASSERT_NE(static_cast<DWORD>(-1), ::ResumeThread(thread.get()));
    EXPECT_TRUE(thread_starts::awaitOtherThreadsStarted(kStartBoundMs));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
              ::WaitForSingleObject(thread.get(), kStartBoundMs));
}

// A thread that started and ended is not waited for.
TEST(ThreadStarts, EndedThreadsDoNotCount) {
    DWORD id = 0;
    const UniqueHandle thread(::CreateThread(nullptr, 0, returnAtOnce, nullptr, 0, &id));
    ASSERT_TRUE(thread.valid()) << ::GetLastError();
    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
              ::WaitForSingleObject(thread.get(), kStartBoundMs));
    EXPECT_TRUE(thread_starts::awaitOtherThreadsStarted(kStartBoundMs));
}

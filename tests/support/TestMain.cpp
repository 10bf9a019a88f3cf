// The test programs' entry: GoogleTest's, and before the program ends, a bounded wait until
// every thread it started has finished starting (ThreadStarts.h tells why).
#include "ThreadStarts.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

// Far longer than a thread takes to start on a loaded machine; reached only when one never
// does, and then the program ends as it would have.
constexpr DWORD kThreadStartBoundMs = 10000;

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    if (!thread_starts::awaitOtherThreadsStarted(kThreadStartBoundMs)) {
        std::fprintf(stderr, "a thread of the test program was still starting at its end\n");
    }
    return result;
}

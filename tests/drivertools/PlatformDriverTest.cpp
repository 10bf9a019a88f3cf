/*
 * Tests of the platform driver tools run against the simulated device. `script` queues the
 * driver's answers before a tool runs, and `run` launches the built tool under a time limit.
 * Afterwards `expectRequests` reads the device's log and checks each received request against an
 * expected block and the share mode of the open.
 */
#include "PlatformDriverTest.h"

#include "TestSupport.h"

namespace drivertools_test {

namespace {
// Thirty seconds per tool process; past that, `run` yields an empty optional.
constexpr DWORD kToolTimeoutMs = 30000;
}

void PlatformDriverTest::script(const std::vector<pltsim::Answer>& answers) const {
    for (const pltsim::Answer& answer : answers) {
        // A refused answer ends this helper at that answer, so the later answers are never set.
        ASSERT_EQ(ERROR_SUCCESS, device_.setAnswer(answer));
    }
}

pltsim::Log PlatformDriverTest::log() const {
    pltsim::Log result;
    EXPECT_EQ(ERROR_SUCCESS, device_.readLog(result));
    return result;
}

std::optional<DWORD> PlatformDriverTest::run(const wchar_t* program) {
    return testing_support::runProgram(testing_support::binPath(program), L"", kToolTimeoutMs);
}

void PlatformDriverTest::expectRequests(const std::vector<pltsim::Block>& blocks,
                                        std::uint32_t share) const {
    const pltsim::Log received = log();
    // No expected blocks means the tool must not open the device at all; otherwise exactly one
    // open carries every request.
    EXPECT_EQ(blocks.empty() ? 0u : 1u, received.openCount) << "opens of the device";
    // Fatal here, so the indexing of `received.requests` below never goes past the count the log
    // holds.
    ASSERT_EQ(blocks.size(), received.requestCount) << "requests the driver received";
    for (size_t i = 0; i < blocks.size(); ++i) {
        SCOPED_TRACE(testing::Message() << "request " << i + 1);
        const pltsim::Request& request = received.requests[i];
        EXPECT_EQ(0x00222880u, request.code);
        EXPECT_EQ(24u, request.inLength);
        EXPECT_EQ(24u, request.outLength);
        EXPECT_EQ(blocks[i], request.words);
        ASSERT_TRUE(request.openMode.has_value());
        EXPECT_EQ(share, request.openMode->shareAccess) << "share mode of the open";
    }
}

} // namespace drivertools_test

// ModelProbe as a process against the platform driver stand-in: a table of driver scripts,
// the exit code each gives and the request the driver received.
#include "PlatformDriverTest.h"

#include <vector>

using namespace drivertools_test;
using pltsim::Answer;
using pltsim::Block;

namespace {

using ModelProbeRuns = PlatformDriverTest;

constexpr std::uint32_t kQuery = 0xFE00;
constexpr std::uint32_t kItem = 0x61;

} // namespace

TEST_F(ModelProbeRuns, ExitCodeTellsWhetherTheDriverAnsweredTheQuery) {
    struct Case {
        const char* what;
        bool driverPresent;
        std::vector<Answer> answers;
        DWORD exitCode;
    };
    const Case cases[] = {
        {"no driver", false, {}, 0},
        {"answer word 0 = 0", true, {}, 1},
        {"answer word 0 = 0x00008000: refused", true, {{kQuery, kItem, 0x00008000}}, 0},
        {"answer word 0 = 0x00010000: only bit 15 counts", true, {{kQuery, kItem, 0x00010000}}, 1},
        {"answer word 0 = 0xFFFF7FFF", true, {{kQuery, kItem, 0xFFFF7FFF}}, 1},
        // A zeroed answer would pass the bit test: the call's own failure must count.
        {"a failed call", true, {{kQuery, kItem, 0, 0, kStatusUnsuccessful}}, 0},
        // The bytes returned are not examined: an answer of no bytes leaves the zeroed block.
        {"a refusal returning no bytes", true, {{kQuery, kItem, 0x00008000, 0, 0, 0}}, 1},
        {"a refusal of another item", true, {{kQuery, kItem + 1, 0x00008000}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(ERROR_SUCCESS, device_.reset());
        ASSERT_EQ(ERROR_SUCCESS, device_.setPresent(c.driverPresent));
        script(c.answers);

        EXPECT_EQ(c.exitCode, run(L"ModelProbe.exe"));
        // One request, the query of item 0x61 with zeros after it, through the device opened
        // sharing reading and writing.
        std::vector<Block> expected;
        if (c.driverPresent) {
            expected.push_back({kQuery, kItem, 0, 0, 0, 0});
        }
        expectRequests(expected, kShareReadWrite);
    }
}

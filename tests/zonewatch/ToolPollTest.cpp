// Zonewatch's wait for the firmware tool in process: each wait is recorded, and cut to nothing
// where the test says, so that the 600 waits of 100 ms are proved without spending 60 s. The
// tool is a recorder copy this test starts and holds, so that its end can be read.
#include "RecordedWaits.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "Zonewatch.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 15000;

class ToolPoll : public ::testing::Test {
protected:
    void SetUp() override {
        recorded_waits::reset();
        ASSERT_TRUE(placeRecorder(tool_));
    }
    void TearDown() override { recorded_waits::reset(); }

    TempFolder folder_;
    std::filesystem::path tool_ = folder_.path() / L"FwQuery.exe";
};

} // namespace

TEST_F(ToolPoll, AToolStillRunningAfterSixHundredWaitsIsEndedWithExitCodeOne) {
    setRecorderDelay(tool_, 60000);
    ChildProcess tool = ChildProcess::start(tool_.wstring(), L"/region");
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(tool_).size() == 1; }, kTimeoutMs));
    recorded_waits::cutObjectWaitsTo(0);

    EXPECT_EQ(std::nullopt, awaitTool(tool.handle()));
    EXPECT_EQ(std::vector<DWORD>(600, 100), recorded_waits::waitBounds());
    EXPECT_EQ(std::optional<DWORD>(1), tool.wait(kTimeoutMs));
}

TEST_F(ToolPoll, AToolThatEndsGivesItsExitCodeAtTheWaitItEnds) {
    setRecorderExitCode(tool_, 0x00010041);
    ChildProcess tool = ChildProcess::start(tool_.wstring(), L"/region");
    ASSERT_TRUE(tool.wait(kTimeoutMs).has_value());

    EXPECT_EQ(std::optional<DWORD>(0x00010041), awaitTool(tool.handle()));
    EXPECT_EQ(std::vector<DWORD>{100}, recorded_waits::waitBounds());
}

TEST(RegionFromExitCode, LowSixteenBitsUnlessNoRegionIsReported) {
    EXPECT_EQ(std::optional<wchar_t>(L'J'), regionFromExitCode(0x4A));
    EXPECT_EQ(std::optional<wchar_t>(L'A'), regionFromExitCode(0x00010041));
    EXPECT_EQ(std::optional<wchar_t>(static_cast<wchar_t>(0xFFFF)), regionFromExitCode(0xFFFFFFFF));
    EXPECT_EQ(std::nullopt, regionFromExitCode(0));
    EXPECT_EQ(std::nullopt, regionFromExitCode(1002));
}

// Zonewatch's 600 polls of 100 ms for the tool, waited out in real time: the one process test
// of that path (ToolPollTest.cpp proves the count in process). A minute of the registry lock,
// so it runs only when asked for (ctest --preset long).
#include "RecorderLog.h"
#include "UniqueHandle.h"
#include "ZonewatchRun.h"

using namespace testing_support;

namespace {
class ZonewatchTimeout : public ZonewatchRun {};
} // namespace

TEST_F(ZonewatchTimeout, AToolStillRunningAfterSixtySecondsIsEndedAndTheDefaultWritten) {
    constexpr DWORD kPollsMs = 600 * 100;
    setRecorderExitCode(tool_, 0x4A);
    setRecorderDelay(tool_, 5 * kPollsMs);

    const ULONGLONG begin = ::GetTickCount64();
    ChildProcess zonewatch = zonewatch_.start();
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(tool_).size() == 1; }, kZonewatchRunMs));
    const UniqueHandle tool(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                          recorderRecords(tool_)[0].processId));
    ASSERT_TRUE(tool);
    EXPECT_EQ(std::optional<DWORD>(0), zonewatch.wait(kPollsMs + kZonewatchRunMs));
    EXPECT_GE(::GetTickCount64() - begin, kPollsMs - 100);

    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0),
              ::WaitForSingleObject(tool.get(), kZonewatchRunMs));
    DWORD exitCode = 0;
    ASSERT_TRUE(::GetExitCodeProcess(tool.get(), &exitCode));
    EXPECT_EQ(1u, exitCode);
    EXPECT_EQ(regionData(L'0'), readRegion().value_or(RegionValue{}).data);
    EXPECT_EQ(1u, zonewatch_.count("DMI CHeck Condition Timeout!!"));
}

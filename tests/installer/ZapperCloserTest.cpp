// The package's closing of a running Zapper, in process: the window is found by Zapper's class
// and caption and asked once; the bounded waits for the window to go (5 s) and for the program
// file to be free (60 s), in steps of 100 ms, are proved through the time seam: pauses are
// recorded and return at once.
#include "RecordedWaits.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "ZapperCloser.h"
#include "ZapperLookalike.h"

#include <gtest/gtest.h>

using namespace testing_support;

namespace {

using zapper_closer::Outcome;

std::vector<DWORD> steps(DWORD count) {
    return std::vector<DWORD>(count, zapper_closer::kStepMs);
}

class ZapperCloser : public testing::Test {
protected:
    void SetUp() override {
        recorded_waits::reset();
        writeFile(program(), "MZ");
    }
    void TearDown() override { recorded_waits::reset(); }

    std::wstring program() const { return folder_.file(L"Zapper.exe"); }

    TempFolder folder_;
};

} // namespace

TEST_F(ZapperCloser, WithoutZappersWindowNothingIsAskedOrAwaited) {
    EXPECT_EQ(Outcome::notRunning, zapper_closer::closeRunningZapper(program()));
    EXPECT_TRUE(recorded_waits::pauses().empty());
}

// A window that goes when asked, and then the program file: free at once, free after a few
// steps, in use for the whole bound, or not there at all (nothing to wait for).
TEST_F(ZapperCloser, WindowThatGoesThenTheProgramFileIsAwaited) {
    struct Case {
        const char* what;
        bool fileThere;
        DWORD stepsInUse; // steps for which the file stays in use (kFileSteps + 1: all of them)
        Outcome expected;
        DWORD expectedSteps;
    };
    const Case cases[] = {
        {"free at once", true, 0, Outcome::closed, 0},
        {"free after three steps", true, 3, Outcome::closed, 3},
        {"in use throughout", true, zapper_closer::kFileSteps + 1, Outcome::fileInUse,
         zapper_closer::kFileSteps},
        {"no program file", false, zapper_closer::kFileSteps + 1, Outcome::closed, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recorded_waits::reset();
        const std::wstring file = c.fileThere ? program() : folder_.file(L"Missing.exe");
        // Held without write sharing, as a running program's image is.
        UniqueFileHandle held;
        if (c.stepsInUse > 0 && c.fileThere) {
            held.reset(::CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                     OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
            ASSERT_TRUE(held.valid());
        }
        DWORD pauses = 0;
        recorded_waits::onPause([&](DWORD) {
            if (++pauses == c.stepsInUse) {
                held.reset();
            }
        });
        const ZapperLookalike window(ZapperLookalike::OnClose::goes);
        ASSERT_NE(nullptr, window.window());

        EXPECT_EQ(c.expected, zapper_closer::closeRunningZapper(file));
        EXPECT_EQ(1, window.closeRequests());
        EXPECT_FALSE(::IsWindow(window.window()));
        EXPECT_EQ(steps(c.expectedSteps), recorded_waits::pauses());
    }
}

// A window that takes the message and stays is given 5 s; its program file is not awaited.
TEST_F(ZapperCloser, WindowThatStaysIsGivenFiveSeconds) {
    const ZapperLookalike window(ZapperLookalike::OnClose::stays);
    ASSERT_NE(nullptr, window.window());
    EXPECT_EQ(Outcome::windowStays, zapper_closer::closeRunningZapper(program()));
    EXPECT_EQ(1, window.closeRequests());
    EXPECT_TRUE(::IsWindow(window.window()));
    EXPECT_EQ(steps(zapper_closer::kWindowSteps), recorded_waits::pauses());
}

// Held debugger texts, seen by a debug-output viewer (the DBWIN protocol) in this process.
// The protocol hands texts over one at a time, so the viewer's order is the order in which
// they were handed over: a text written straight to OutputDebugStringW marks the moment.
#include "DebugLog.h"
#include "DebugOutput.h"
#include "DebugOutputListener.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr DWORD kTimeoutMs = 5000;

class HeldDebugOutput : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(viewer_.start()) << "another debug-output viewer runs";
        holdDebugOutput();
    }
    void TearDown() override { handDebugOutputOver(); }

    // This process's texts, once there are `count` of them.
    std::vector<std::wstring> texts(size_t count) {
        std::vector<std::wstring> own;
        viewer_.waitFor(
            [&](const std::vector<DebugLine>& lines) {
                own.clear();
                for (const DebugLine& line : lines) {
                    if (line.processId == ::GetCurrentProcessId()) {
                        own.push_back(line.text);
                    }
                }
                return own.size() >= count;
            },
            kTimeoutMs);
        return own;
    }

    DebugOutputListener viewer_;
};

} // namespace

TEST_F(HeldDebugOutput, TextsWaitForTheHandOverAndKeepTheirOrder) {
    writeDebugOutput(L"first held");
    writeDebugOutput(L"second held, 100% as written: %s %d");
    ::OutputDebugStringW(L"marker");
    handDebugOutputOver();
    handDebugOutputOver(); // nothing left: nothing more
    ::OutputDebugStringW(L"end");
    EXPECT_EQ((std::vector<std::wstring>{L"marker", L"first held",
                                         L"second held, 100% as written: %s %d", L"end"}),
              texts(4));
}

TEST_F(HeldDebugOutput, PausesAndWaitsHandOverFirst) {
    writeDebugOutput(L"before the pause");
    pauseFor(0);
    ::OutputDebugStringW(L"after the pause");
    writeDebugOutput(L"before the wait");
    const HANDLE signalled = ::CreateEventW(nullptr, TRUE, TRUE, nullptr);
    EXPECT_EQ(WAIT_OBJECT_0, waitForObject(signalled, 0));
    ::CloseHandle(signalled);
    ::OutputDebugStringW(L"after the wait");
    EXPECT_EQ((std::vector<std::wstring>{L"before the pause", L"after the pause",
                                         L"before the wait", L"after the wait"}),
              texts(4));
}

TEST_F(HeldDebugOutput, FullHoldHandsOverBeforeTakingMore) {
    // Sixteen texts of 1,000 characters fill the hold; the seventeenth hands them over first.
    // A text larger than the whole hold goes at once, after those held before it.
    std::vector<std::wstring> written;
    for (int i = 0; i < 17; ++i) {
        written.push_back(std::to_wstring(100 + i) + std::wstring(997, L'x'));
        writeDebugOutput(written.back().c_str());
    }
    ::OutputDebugStringW(L"marker");
    const std::wstring huge(20000, L'y');
    writeDebugOutput(huge.c_str());
    handDebugOutputOver();

    const std::vector<std::wstring> seen = texts(19);
    ASSERT_EQ(19u, seen.size());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(written[i], seen[i]) << "text " << i;
    }
    EXPECT_EQ(L"marker", seen[16]);
    EXPECT_EQ(written[16], seen[17]);
    // The protocol's buffer carries the first 4,091 characters of a text.
    EXPECT_EQ(huge.substr(0, seen[18].size()), seen[18]);
    EXPECT_GT(seen[18].size(), 4000u);
}

TEST_F(HeldDebugOutput, LogLinesForTheDebuggerOutputAreHeldInLine) {
    // The DbgLog.ini beside this test program sends errors to the debugger output.
    writeDebugOutput(L"held text");
    EXPECT_GT(LOG_ERR(L"held log line"), 0);
    ::OutputDebugStringW(L"marker");
    handDebugOutputOver();
    const std::vector<std::wstring> seen = texts(3);
    ASSERT_EQ(3u, seen.size());
    EXPECT_EQ(L"marker", seen[0]);
    EXPECT_EQ(L"held text", seen[1]);
    EXPECT_NE(std::wstring::npos, seen[2].find(L"[ERR] (")) << "a log line";
    EXPECT_NE(std::wstring::npos, seen[2].find(L": held log line\n"));
}

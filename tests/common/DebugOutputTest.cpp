// Held debugger texts, seen by a debug-output viewer (the DBWIN protocol) in this process.
// The protocol hands texts over one at a time, so the viewer's order is the order in which
// they were handed over: a text written straight to OutputDebugStringW marks the moment.
#include "DebugLog.h"
#include "DebugOutput.h"
#include "DebugOutputListener.h"
#include "TestSupport.h"
#include "Waits.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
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

    // This process's texts (or another's), once there are `count` of them.
    std::vector<std::wstring> texts(size_t count, DWORD processId = ::GetCurrentProcessId()) {
        std::vector<std::wstring> own;
        viewer_.waitFor(
            [&](const std::vector<DebugLine>& lines) {
                own.clear();
                for (const DebugLine& line : lines) {
                    if (line.processId == processId) {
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

namespace {

// Stands for the crash handler: run once, from inside the hand-over, while the text `at` is
// being sent (OutputDebugString raises its text as an exception first, which a vectored
// handler sees before anyone else).
struct Interruption {
    const wchar_t* at = nullptr;
    bool done = false;
};
Interruption interruption;

bool isText(const EXCEPTION_RECORD& record, const wchar_t* text) {
    if (record.NumberParameters < 2) {
        return false;
    }
    if (record.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) {
        return std::wstring(reinterpret_cast<const wchar_t*>(record.ExceptionInformation[1])) ==
               text;
    }
    const std::string narrow(reinterpret_cast<const char*>(record.ExceptionInformation[1]));
    return std::wstring(narrow.begin(), narrow.end()) == text;
}

LONG CALLBACK handOverInTheMiddle(EXCEPTION_POINTERS* exception) {
    const EXCEPTION_RECORD& record = *exception->ExceptionRecord;
    if ((record.ExceptionCode == DBG_PRINTEXCEPTION_C ||
         record.ExceptionCode == DBG_PRINTEXCEPTION_WIDE_C) &&
        !interruption.done && isText(record, interruption.at)) {
        interruption.done = true;
        handDebugOutputOver();
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

TEST_F(HeldDebugOutput, HandOverInterruptedMidwaySendsNoTextTwice) {
    writeDebugOutput(L"first");
    writeDebugOutput(L"second");
    writeDebugOutput(L"third");
    interruption = {L"second", false};
    const PVOID handler = ::AddVectoredExceptionHandler(1, handOverInTheMiddle);
    ASSERT_NE(nullptr, handler);
    handDebugOutputOver();
    ::RemoveVectoredExceptionHandler(handler);
    ASSERT_TRUE(interruption.done) << "the hand-over was never interrupted";
    ::OutputDebugStringW(L"end");

    const std::vector<std::wstring> seen = texts(4);
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(L"end", seen.back());
    EXPECT_EQ(L"first", seen.front());
    for (const wchar_t* text : {L"first", L"second", L"third"}) {
        EXPECT_EQ(1, std::count(seen.begin(), seen.end(), text)) << "text " << text;
    }
    EXPECT_EQ(4u, seen.size());
}

TEST_F(HeldDebugOutput, TerminateHandsHeldTextsOver) {
    testing_support::ChildProcess probe = testing_support::ChildProcess::start(
        testing_support::windowsPath(LOGPROBE_PATH),
        L"hold text \"held first\" text \"held second\" terminate");
    ASSERT_TRUE(probe.wait(kTimeoutMs).has_value());
    EXPECT_EQ((std::vector<std::wstring>{L"held first", L"held second"}), texts(2, probe.id()));
}

namespace {

// The texts this process gives the platform's debugger output: OutputDebugString raises each
// as an exception first, which a vectored handler sees before anyone else.
std::atomic<int> textsGiven{0};

LONG CALLBACK countTextsGiven(EXCEPTION_POINTERS* exception) {
    const DWORD code = exception->ExceptionRecord->ExceptionCode;
    if (code == DBG_PRINTEXCEPTION_C || code == DBG_PRINTEXCEPTION_WIDE_C) {
        ++textsGiven;
    }
    return EXCEPTION_CONTINUE_SEARCH;
}

} // namespace

// Whether anyone receives the texts is looked for at each hand-over: with nobody listening the
// platform is not asked at all, and a viewer that starts listening between two hand-overs
// receives every text of the next one.
TEST(DebugOutputReceivers, ViewerThatStartsBetweenTwoHandOversGetsTheSecond) {
    holdDebugOutput();
    const PVOID handler = ::AddVectoredExceptionHandler(1, countTextsGiven);
    ASSERT_NE(nullptr, handler);
    textsGiven = 0;
    writeDebugOutput(L"nobody listens");
    writeDebugOutput(L"nobody listens yet");
    handDebugOutputOver();
    EXPECT_EQ(0, textsGiven.load()) << "texts given to the platform with nobody to receive them";

    DebugOutputListener viewer;
    ASSERT_TRUE(viewer.start()) << "another debug-output viewer runs";
    writeDebugOutput(L"a viewer listens");
    writeDebugOutput(L"a viewer still listens");
    handDebugOutputOver();
    ::RemoveVectoredExceptionHandler(handler);
    EXPECT_EQ(2, textsGiven.load());

    std::vector<std::wstring> seen;
    viewer.waitFor(
        [&](const std::vector<DebugLine>& lines) {
            seen.clear();
            for (const DebugLine& line : lines) {
                if (line.processId == ::GetCurrentProcessId()) {
                    seen.push_back(line.text);
                }
            }
            return seen.size() >= 2;
        },
        kTimeoutMs);
    EXPECT_EQ((std::vector<std::wstring>{L"a viewer listens", L"a viewer still listens"}), seen);
}

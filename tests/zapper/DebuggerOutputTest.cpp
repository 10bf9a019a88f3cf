// Zapper's texts reach whoever listens to its debugger output: a debugger attached to it sees
// each text where Zapper writes it, before the keystroke that follows; a debug-output viewer
// that starts while Zapper runs receives the texts of the next event, once Zapper has handled
// its message (posted or sent), and before Zapper calls anything that can block: a program's
// start, the hardware library.
#include "BridgeStandIn.h"
#include "DebugOutputListener.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;
// How soon the texts of a message must reach a viewer once Zapper has handled it, or once
// Zapper blocks in a call.
constexpr DWORD kHandedOverMs = 1000;
constexpr DWORD kStartTimeoutMs = 30000;
constexpr WPARAM kTvNotification = 0x0D67;
const std::vector<std::wstring> kNotificationTexts = {
    L"[Zapper] Quick Tile notification occur, Event Code:0x0d67!\n",
    L"isRepeatButton = 0, 512",
    L"CreateKeyEvent",
};

// Starts a program as this process's debuggee and keeps its debugger texts, each with the
// number of keystrokes the recorder had seen when the text arrived (the debuggee stands
// still until the debugger lets it go on).
class Debugger {
public:
    struct Text {
        std::wstring text;
        size_t keysSeen;
    };

    Debugger(const std::wstring& program, const std::wstring& folder, KeyboardRecorder& keys)
        : keys_(keys) {
        thread_ = std::thread([=] { run(program, folder); });
    }
    ~Debugger() {
        if (thread_.joinable()) {
            waitForExit(kTimeoutMs);
        }
    }

    // Waits for the debuggee to end; terminated when it has not ended after `timeoutMs`.
    void waitForExit(DWORD timeoutMs) {
        deadline_ = ::GetTickCount() + timeoutMs;
        thread_.join();
    }
    std::vector<Text> texts() const {
        std::lock_guard<std::mutex> lock(mutex_);
        return texts_;
    }

private:
    static constexpr DWORD kEventPollMs = 100;

    // Debugging belongs to the thread that started the debuggee.
    void run(const std::wstring& program, const std::wstring& folder) {
        std::wstring commandLine = L"\"" + program + L"\"";
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                              DEBUG_ONLY_THIS_PROCESS, nullptr, folder.c_str(), &startup, &info)) {
            ADD_FAILURE() << "the debuggee did not start";
            return;
        }
        ::CloseHandle(info.hThread);
        bool firstBreakpoint = true;
        for (;;) {
            DEBUG_EVENT event = {};
            if (!::WaitForDebugEvent(&event, kEventPollMs)) {
                if (static_cast<LONG>(::GetTickCount() - deadline_.load()) > 0) {
                    ::TerminateProcess(info.hProcess, 0xDEAD);
                }
                continue;
            }
            DWORD status = DBG_CONTINUE;
            switch (event.dwDebugEventCode) {
            case CREATE_PROCESS_DEBUG_EVENT:
                if (event.u.CreateProcessInfo.hFile) {
                    ::CloseHandle(event.u.CreateProcessInfo.hFile);
                }
                break;
            case LOAD_DLL_DEBUG_EVENT:
                if (event.u.LoadDll.hFile) {
                    ::CloseHandle(event.u.LoadDll.hFile);
                }
                break;
            case OUTPUT_DEBUG_STRING_EVENT:
                keep(info.hProcess, event.u.DebugString);
                break;
            case EXCEPTION_DEBUG_EVENT:
                // The loader's breakpoint is the debugger's to take; everything else is the
                // debuggee's own.
                if (!(firstBreakpoint &&
                      event.u.Exception.ExceptionRecord.ExceptionCode == EXCEPTION_BREAKPOINT)) {
                    status = DBG_EXCEPTION_NOT_HANDLED;
                }
                firstBreakpoint = false;
                break;
            default:
                break;
            }
            ::ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
            if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) {
                break;
            }
        }
        ::CloseHandle(info.hProcess);
    }

    void keep(HANDLE process, const OUTPUT_DEBUG_STRING_INFO& string) {
        const size_t keysSeen = keys_.keys().size();
        std::wstring text;
        if (string.fUnicode) {
            std::vector<wchar_t> buffer(string.nDebugStringLength + 1u, L'\0');
            ::ReadProcessMemory(process, string.lpDebugStringData, buffer.data(),
                                string.nDebugStringLength * sizeof(wchar_t), nullptr);
            text = buffer.data();
        } else {
            std::vector<char> buffer(string.nDebugStringLength + 1u, '\0');
            ::ReadProcessMemory(process, string.lpDebugStringData, buffer.data(),
                                string.nDebugStringLength, nullptr);
            const std::string narrow = buffer.data();
            text.assign(narrow.begin(), narrow.end());
        }
        std::lock_guard<std::mutex> lock(mutex_);
        texts_.push_back({text, keysSeen});
    }

    KeyboardRecorder& keys_;
    std::thread thread_;
    std::atomic<DWORD> deadline_{::GetTickCount() + 10 * 60 * 1000};
    mutable std::mutex mutex_;
    std::vector<Text> texts_;
};

class ZapperDebuggerOutput : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"TV,67,FF00,1,0,0,0,0,,0,200,7D"}}});
        // A wake-up code that the first poll finds and Zapper does not act on.
        install_.bridgeScript("WakeupCode=0x10\r\n");
        ASSERT_TRUE(keyboard_.installed());
    }
    void TearDown() override { zapper_registry::reset(); }

    // The tile launcher's TV notification, and its two keystrokes.
    void notify(HWND window) {
        keyboard_.clear();
        ASSERT_TRUE(::PostMessageW(window, notifyMessage_, kTvNotification, 0));
        ASSERT_TRUE(keyboard_.waitForCount(2, kTimeoutMs));
        EXPECT_EQ("7Dv 7D^", describe(keyboard_.keys()));
    }

    void stopZapper() {
        ChildProcess closer = install_.start(L"/exit");
        EXPECT_TRUE(closer.wait(kTimeoutMs).has_value());
    }

    // The texts of process `processId` that the viewer has seen once `done` holds for them, or
    // after `timeoutMs`.
    static std::vector<std::wstring>
    textsOf(DebugOutputListener& viewer, DWORD processId, DWORD timeoutMs,
            const std::function<bool(const std::vector<std::wstring>&)>& done) {
        std::vector<std::wstring> texts;
        viewer.waitFor(
            [&](const std::vector<DebugLine>& lines) {
                texts.clear();
                for (const DebugLine& line : lines) {
                    if (line.processId == processId) {
                        texts.push_back(line.text);
                    }
                }
                return done(texts);
            },
            timeoutMs);
        return texts;
    }
    static std::vector<std::wstring> textsOf(DebugOutputListener& viewer, DWORD processId,
                                             DWORD timeoutMs, size_t count) {
        return textsOf(
            viewer, processId, timeoutMs,
            [count](const std::vector<std::wstring>& texts) { return texts.size() >= count; });
    }

    ZapperInstall install_;
    KeyboardRecorder keyboard_;
    const UINT notifyMessage_ = ::RegisterWindowMessageW(L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13");
};

} // namespace

TEST_F(ZapperDebuggerOutput, DebuggerSeesEachTextBeforeTheKeystrokeThatFollowsIt) {
    Debugger debugger(install_.program(), install_.folder().path().wstring(), keyboard_);
    const HWND window = ZapperInstall::waitUntilReady(kStartTimeoutMs);
    ASSERT_NE(nullptr, window);
    notify(window);
    stopZapper();
    debugger.waitForExit(kTimeoutMs);

    const std::vector<Debugger::Text> texts = debugger.texts();
    ASSERT_EQ(kNotificationTexts.size(), texts.size());
    for (size_t i = 0; i < texts.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(kNotificationTexts[i], texts[i].text);
        EXPECT_EQ(0u, texts[i].keysSeen) << "the text arrived after a keystroke";
    }
}

TEST_F(ZapperDebuggerOutput, ViewerThatStartsWhileZapperRunsGetsTheNextEventsTexts) {
    ChildProcess zapper = install_.start();
    const HWND window = ZapperInstall::waitUntilReady(kStartTimeoutMs);
    ASSERT_NE(nullptr, window);
    notify(window); // nobody listens yet
    // Zapper hands its held texts over after the keystrokes, before it takes the next message:
    // once it has answered one, none of the first event's texts is left for the viewer.
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kTimeoutMs, nullptr));

    DebugOutputListener viewer;
    ASSERT_TRUE(viewer.start()) << "another debug-output viewer runs";
    notify(window);
    EXPECT_EQ(kNotificationTexts,
              textsOf(viewer, zapper.id(), kTimeoutMs, kNotificationTexts.size()));
    EXPECT_TRUE(install_.stop(zapper));
}

// A message sent to Zapper is handled inside its wait for the next message; once handled, its
// texts go out although no other message follows.
TEST_F(ZapperDebuggerOutput, TextsOfASentNotificationReachTheViewerOnceItIsHandled) {
    ChildProcess zapper = install_.start();
    const HWND window = ZapperInstall::waitUntilReady(kStartTimeoutMs);
    ASSERT_NE(nullptr, window);
    DebugOutputListener viewer;
    ASSERT_TRUE(viewer.start()) << "another debug-output viewer runs";
    keyboard_.clear();
    ASSERT_TRUE(::SendMessageTimeoutW(window, notifyMessage_, kTvNotification, 0, SMTO_NORMAL,
                                      kTimeoutMs, nullptr));
    EXPECT_EQ(kNotificationTexts,
              textsOf(viewer, zapper.id(), kHandedOverMs, kNotificationTexts.size()));
    ASSERT_TRUE(keyboard_.waitForCount(2, kTimeoutMs));
    EXPECT_EQ("7Dv 7D^", describe(keyboard_.keys()));
    EXPECT_TRUE(install_.stop(zapper));
}

// The texts written before a call of the hardware library that does not return are visible
// while Zapper waits in it: here the tile launcher's notification, whose line asks the
// firmware for the Rozuroz IV state.
TEST_F(ZapperDebuggerOutput, TextsBeforeABlockingHardwareCallAreVisibleWhileItBlocks) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"TV,67,FF00,1,0,0,804,0,,0,200,7D"}}});
    install_.bridgeScript("WakeupCode=0x10\r\nBlock=SYSBRIDGE_GetInstantTVParam\r\n"
                          "BlockUntil=release.txt\r\nBlockMs=20000\r\n");
    ChildProcess zapper = install_.start();
    const HWND window = ZapperInstall::waitUntilReady(kStartTimeoutMs);
    ASSERT_NE(nullptr, window);
    DebugOutputListener viewer;
    ASSERT_TRUE(viewer.start()) << "another debug-output viewer runs";
    keyboard_.clear();
    ASSERT_TRUE(::PostMessageW(window, notifyMessage_, kTvNotification, 0));
    ASSERT_TRUE(install_.waitForBridgeCall("SYSBRIDGE_GetInstantTVParam blocks", kTimeoutMs));

    EXPECT_EQ(std::vector<std::wstring>{kNotificationTexts[0]},
              textsOf(viewer, zapper.id(), kHandedOverMs, 1));
    EXPECT_EQ(0u, install_.countBridgeCalls("SYSBRIDGE_GetInstantTVParam()"))
        << "the call returned before the texts were seen";
    EXPECT_TRUE(keyboard_.keys().empty());

    testing_support::writeFile(install_.folder().path() / L"release.txt", "");
    ASSERT_TRUE(keyboard_.waitForCount(2, kTimeoutMs));
    EXPECT_EQ("7Dv 7D^", describe(keyboard_.keys()));
    EXPECT_TRUE(install_.stop(zapper));
}

// With the log's lines sent to the debugger output, the line that starts a command reaches the
// viewer before the text the started program writes first. The line's next record asks the
// hardware library, which holds Zapper until the started program has written its record.
TEST_F(ZapperDebuggerOutput, RunCommandsLineReachesTheViewerBeforeTheStartedProgramsText) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting",
                                           {L"TV,67,FF00,1,0,0,0,0,,0,101,Tunerdesk.exe /tv,"
                                            L"0,0,800,0,,0,101,Startpad.exe"}}});
    install_.addProgram(L"recorder.exe", L"Tunerdesk.exe");
    install_.addProgram(L"recorder.exe", L"Startpad.exe");
    install_.debugLog("Level=2\r\nDestination=1\r\n");
    install_.bridgeScript("WakeupCode=0x10\r\nBlock=SYSBRIDGE_GetInstantTVParam\r\n"
                          "BlockUntil=Tunerdesk.exe.log\r\nBlockMs=20000\r\n");
    ChildProcess zapper = install_.start();
    const HWND window = ZapperInstall::waitUntilReady(kStartTimeoutMs);
    ASSERT_NE(nullptr, window);
    DebugOutputListener viewer;
    ASSERT_TRUE(viewer.start()) << "another debug-output viewer runs";
    ASSERT_TRUE(::PostMessageW(window, notifyMessage_, kTvNotification, 0));

    // Zapper's texts and the started programs' first ones, in the order the viewer saw them.
    const std::wstring started = L"[recorder] start";
    std::vector<std::wstring> order;
    viewer.waitFor(
        [&](const std::vector<DebugLine>& lines) {
            order.clear();
            size_t programs = 0;
            for (const DebugLine& line : lines) {
                if (line.text == started) {
                    order.push_back(started);
                    ++programs;
                } else if (line.processId == zapper.id() &&
                           line.text.find(L": execute start") != std::wstring::npos) {
                    order.push_back(L"execute start");
                }
            }
            return programs == 2;
        },
        kTimeoutMs);
    // Each program's text comes after the line of the command that started it.
    ASSERT_EQ(4u, order.size());
    int commandsAhead = 0;
    for (size_t i = 0; i < order.size(); ++i) {
        SCOPED_TRACE(i);
        commandsAhead += order[i] == started ? -1 : 1;
        EXPECT_GE(commandsAhead, 0) << "a program's text came before its command's line";
    }
    EXPECT_TRUE(install_.waitForBridgeCall("SYSBRIDGE_GetInstantTVParam()", kTimeoutMs));
    EXPECT_TRUE(install_.stop(zapper));
}

// Zapper's texts reach whoever listens to its debugger output: a debugger attached to it sees
// each text where Zapper writes it, before the keystroke that follows; a debug-output viewer
// that starts while Zapper runs receives the texts of the next event.
#include "DebugOutputListener.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 10000;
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
    std::vector<std::wstring> texts;
    viewer.waitFor(
        [&](const std::vector<DebugLine>& lines) {
            texts.clear();
            for (const DebugLine& line : lines) {
                if (line.processId == zapper.id()) {
                    texts.push_back(line.text);
                }
            }
            return texts.size() >= kNotificationTexts.size();
        },
        kTimeoutMs);
    EXPECT_EQ(kNotificationTexts, texts);
    EXPECT_TRUE(install_.stop(zapper));
}

// Tunerdesk's "/Power" with the PC TV application's programme guide open (a recorder copy as
// PCastHD2.exe keeping a window of the guide's class). The sleep request is the real call:
// under Wine SetSystemPowerState only writes a warning on its debug channel "powermgnt" and
// returns TRUE (dlls/kernel32/powermgnt.c), so Tunerdesk runs with that channel on and this
// program reads Wine's trace, which ctest sends to the file WINE_TRACE_FILE
// (with-wine-trace.sh).
#include "LauncherMachine.h"
#include "ProgramInstall.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include <sstream>

using namespace testing_support;
using launcher_names::kGuideWindowClass;

namespace {

constexpr DWORD kTimeoutMs = 15000;
constexpr DWORD kGuideCloseWaitMs = 5000;
constexpr DWORD kWaitedAtLeastMs = kGuideCloseWaitMs - 100;
// What Wine writes for each SetSystemPowerState call with the channel on.
constexpr char kSleepRequested[] = ":warn:powermgnt:SetSystemPowerState";

size_t sleepRequests() {
    std::istringstream in(readFile(windowsPath(WINE_TRACE_FILE)));
    size_t count = 0;
    for (std::string line; std::getline(in, line);) {
        count += line.find(kSleepRequested) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Starts Tunerdesk suspended; with `lockToken` its token's access list is emptied first, so
// that it cannot open its own token to enable a privilege; then lets it run to its end.
std::optional<DWORD> runTunerdesk(const ProgramInstall& tunerdesk, const std::wstring& arguments,
                                  bool lockToken) {
    std::wstring commandLine = L"\"" + tunerdesk.program().wstring() + L"\" " + arguments;
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started = {};
    if (!::CreateProcessW(tunerdesk.program().wstring().c_str(), commandLine.data(), nullptr,
                          nullptr, FALSE, CREATE_SUSPENDED, nullptr,
                          tunerdesk.folder().wstring().c_str(), &startup, &started)) {
        ADD_FAILURE() << "CreateProcess failed, error " << ::GetLastError();
        return std::nullopt;
    }
    const UniqueHandle process(started.hProcess);
    const UniqueHandle thread(started.hThread);
    if (lockToken) {
        UniqueHandle token;
        EXPECT_TRUE(::OpenProcessToken(process.get(), WRITE_DAC, token.put()));
        ACL empty = {};
        EXPECT_TRUE(::InitializeAcl(&empty, sizeof empty, ACL_REVISION));
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  ::SetSecurityInfo(token.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION,
                                    nullptr, nullptr, &empty, nullptr));
    }
    ::ResumeThread(thread.get());
    if (::WaitForSingleObject(process.get(), kTimeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(process.get(), 0xDEAD);
        return std::nullopt;
    }
    DWORD code = 0;
    ::GetExitCodeProcess(process.get(), &code);
    return code;
}

class PowerButton : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Every program started from here on traces SetSystemPowerState, and nothing else.
        ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all,warn+powermgnt");
    }

    // The PC TV application running with its guide open; `hangMs`: its window thread does not
    // answer for that long.
    void openGuide(DWORD hangMs = 0) {
        setRecorderWindow(peridot_, kGuideWindowClass, hangMs);
        guide_ = ChildProcess::start(peridot_.wstring());
        ASSERT_TRUE(waitUntil([] { return ::FindWindowW(kGuideWindowClass, nullptr) != nullptr; },
                              kTimeoutMs));
    }

    // Lines of Tunerdesk's log that begin with `text`.
    size_t logged(const std::string& text) const {
        size_t count = 0;
        for (const std::string& message : tunerdesk_.messages()) {
            count += message.rfind(text, 0) == 0 ? 1 : 0;
        }
        return count;
    }

    // The PC TV application was started once, for the guide, and its window got `messages`.
    void expectGuideOnly(const std::vector<std::string>& messages) const {
        const auto records = recorderRecords(peridot_);
        ASSERT_EQ(1u, records.size()) << "started again";
        EXPECT_EQ(messages, records[0].windowMessages);
        EXPECT_EQ(0u, logged("Application name and option"));
    }

    LauncherMachine machine_;
    std::filesystem::path peridot_ = machine_.installPeridot();
    ProgramInstall tunerdesk_{L"Tunerdesk.exe"};
    ChildProcess guide_;
};

// Waits out the bound of the close request.
class HungGuide : public PowerButton {};

} // namespace

TEST_F(PowerButton, GuideOpenIsClosedThenSleepIsRequested) {
    openGuide();
    const size_t before = sleepRequests();
    EXPECT_EQ(std::optional<DWORD>(0), runTunerdesk(tunerdesk_, L"/Power", false));
    EXPECT_EQ(std::optional<DWORD>(0), guide_.wait(kTimeoutMs)) << "the guide's program ended";
    expectGuideOnly({"WM_CLOSE"});
    EXPECT_EQ(before + 1, sleepRequests());
    EXPECT_EQ(1u, logged("AdjustTokenPrivileges RETURN : 1"));
    EXPECT_EQ(1u, logged("failed cause:"));
}

TEST_F(PowerButton, NoSleepWhenThePrivilegeCannotBeEnabled) {
    openGuide();
    const size_t before = sleepRequests();
    EXPECT_EQ(std::optional<DWORD>(0), runTunerdesk(tunerdesk_, L"/Power", true));
    EXPECT_EQ(std::optional<DWORD>(0), guide_.wait(kTimeoutMs)) << "the guide's program ended";
    expectGuideOnly({"WM_CLOSE"});
    EXPECT_EQ(before, sleepRequests());
    EXPECT_EQ(1u, logged("AdjustTokenPrivileges RETURN : 0"));
    EXPECT_EQ(0u, logged("failed cause:"));
}

TEST_F(HungGuide, IsLeftAloneAfterFiveSecondsAndTheMachineStaysAwake) {
    openGuide(60000);
    const size_t before = sleepRequests();
    const ULONGLONG begin = ::GetTickCount64();
    EXPECT_EQ(std::optional<DWORD>(0), runTunerdesk(tunerdesk_, L"/Power", false));
    EXPECT_GE(::GetTickCount64() - begin, kWaitedAtLeastMs);
    EXPECT_TRUE(guide_.running());
    expectGuideOnly({});
    EXPECT_EQ(before, sleepRequests());
    EXPECT_EQ(0u, logged("ENTER ZapperHelper::TEnableShutdown"));
    EXPECT_EQ(1u, logged("The guide window did not handle WM_CLOSE within 5000 ms"));
}

// Zapper as a process: one resident instance per session, closed by a later start with
// "/exit", ended at once when its button table cannot be loaded; the hardware library taken
// from Zapper's folder or the system folder only.
#include "BridgeStandIn.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "UniqueHandle.h"
#include "ZapperHarness.h"

#include <windows.h>
#include <sddl.h>

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

class ZapperProcess : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"Play,B0,C,1,0,0,0,0,,0,200,B3"}}});
        install_.bridgeScript("");
    }
    void TearDown() override { zapper_registry::reset(); }

    ZapperInstall install_;
};

} // namespace

TEST_F(ZapperProcess, OneResidentInstanceClosedByExit) {
    ChildProcess first = install_.start();
    const HWND window = ZapperInstall::waitUntilReady(20000);
    ASSERT_NE(nullptr, window);
    EXPECT_FALSE(::IsWindowVisible(window));
    wchar_t className[64] = {};
    ::GetClassNameW(window, className, 64);
    EXPECT_STREQ(L"#32770", className);

    // Later starts end at once; without a case-exact "/exit" they leave the first alone.
    for (const wchar_t* arguments : {L"", L"/EXIT", L"/Exit now"}) {
        ChildProcess second = install_.start(arguments);
        EXPECT_EQ(0u, second.wait(10000).value_or(0xFFFF));
        EXPECT_TRUE(first.running());
    }
    EXPECT_EQ(ZapperInstall::mainWindow(), window);

    // Any word that begins with "/exit" counts.
    ChildProcess closer = install_.start(L"/exitnow");
    EXPECT_TRUE(closer.wait(10000).has_value());
    ASSERT_TRUE(first.wait(10000).has_value());
    EXPECT_EQ(nullptr, ZapperInstall::mainWindow());

    const auto names = bridge_standin::withoutResults(install_.bridgeCalls());
    const std::vector<std::string> expected = {
        "LOAD",
        "SYSBRIDGE_GetManufactureID()",
        "SYSBRIDGE_GetMachineID()",
        "SYSBRIDGE_SetSleepButtonMode(0)",
        "SYSBRIDGE_GetWakeupCode()",
        "SYSBRIDGE_SetSleepButtonMode(1)",
        "UNLOAD",
    };
    EXPECT_EQ(expected, names);
}

TEST_F(ZapperProcess, ExitWithNothingRunningStartsNormally) {
    ChildProcess zapper = install_.start(L"/exit");
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(20000));
    EXPECT_TRUE(zapper.running());
    EXPECT_TRUE(install_.stop(zapper));
}

TEST_F(ZapperProcess, TableThatCannotBeLoadedEndsZapper) {
    struct Case {
        const char* what;
        void (*arrange)();
    };
    const Case cases[] = {
        {"no table at all", [] { zapper_registry::reset(); }},
        {"an active set without its subkey",
         [] {
             reg::setDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"GhostSetting", 1,
                           KEY_WOW64_32KEY);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"Play,B0,C,1,0,0,0,0,,0,200,B3"}}});
        c.arrange();
        install_.clearBridgeCalls();
        ChildProcess zapper = install_.start();
        // It ends before the wake-up code is ever asked for.
        EXPECT_EQ(0u, zapper.wait(10000).value_or(0xFFFF));
        EXPECT_EQ(nullptr, ZapperInstall::mainWindow());
        for (const std::string& call : install_.bridgeCalls()) {
            EXPECT_EQ(std::string::npos, call.find("GetWakeupCode")) << call;
        }
    }
}

// The machine tables in "ConfigInfo.ini" beside the running Zapper, read at its start: the
// manufacturer id is read and looked up first, and a "ContentsSelect" line is skipped on a
// listed machine only. That line and a later one answer the same button, the tile launcher's
// TV notification; the key that comes tells which line was loaded.
TEST_F(ZapperProcess, MachineTablesDecideWhetherContentsSelectLoads) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting",
                                           {L"ContentsSelect,67,FF00,1,0,0,0,0,,0,200,43",
                                            L"TV,67,FF00,1,0,0,0,0,,0,200,44"}}});
    install_.machineTable("[Manufacture001]\r\nManufactureID=4660\r\n"
                          "[MACHINE001]\r\nMachineID=17\r\n[MACHINE002]\r\nMachineID=66\r\n");
    struct Case {
        const char* what;
        const char* ids;
        DWORD key;
    };
    const Case cases[] = {
        {"listed machine: skipped", "ManufactureID=0x1234\r\nMachineID=0x42\r\n", 0x44},
        {"machine id listed, manufacturer not: loaded",
         "ManufactureID=0x1235\r\nMachineID=0x42\r\n", 0x43},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        install_.bridgeScript(c.ids);
        install_.clearBridgeCalls();
        KeyboardRecorder keyboard;
        ChildProcess zapper = install_.start();
        ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(20000));
        EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0xFFFF));
        ASSERT_TRUE(keyboard.waitForCount(2, 10000));
        EXPECT_EQ(describe({{c.key, false}, {c.key, true}}), describe(keyboard.keys()));
        EXPECT_TRUE(install_.stop(zapper));
        const auto calls = bridge_standin::withoutResults(install_.bridgeCalls());
        ASSERT_GE(calls.size(), 3u);
        EXPECT_EQ("SYSBRIDGE_GetManufactureID()", calls[1]);
        EXPECT_EQ("SYSBRIDGE_GetMachineID()", calls[2]);
    }
}

// Command lines up to the longest a process can be given, with quotes and letters beyond
// ASCII: Zapper starts as usual, a later start without a case-exact "/exit" ends at once and
// leaves it alone, and one with "/exit" at the very end of 32,000 characters closes it.
TEST_F(ZapperProcess, LongAndStrangeCommandLines) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"TV,67,FF00,1,0,0,0,0,,0,200,44"}}});
    const std::wstring longText(32000, L'x');
    ChildProcess first =
        install_.start(longText + L" \"quoted \"\"text\" \u00e9\u4e2d\u6587 /EXIT \"");
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(20000));
    KeyboardRecorder keyboard;
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0xFFFF));
    ASSERT_TRUE(keyboard.waitForCount(2, 10000));
    EXPECT_EQ(describe({{0x44, false}, {0x44, true}}), describe(keyboard.keys()));

    for (const std::wstring& arguments :
         {longText, L"\"" + longText, L"/Exit" + longText, L"\u4e2d" + longText + L"/exi"}) {
        ChildProcess second = install_.start(arguments);
        EXPECT_EQ(0u, second.wait(10000).value_or(0xFFFF));
        EXPECT_TRUE(first.running());
    }
    ChildProcess closer = install_.start(longText + L" \"/exit\"");
    EXPECT_TRUE(closer.wait(10000).has_value());
    EXPECT_TRUE(first.wait(10000).has_value());
    EXPECT_EQ(nullptr, ZapperInstall::mainWindow());
}

// Without the hardware library Zapper gives up on the wake-up code only after its seven polls
// (3000 ms before the first, and after each that fails: 21 s, also proved in process by
// WakeupSequenceTest.cpp), then answers buttons as usual and ends on "/exit".
TEST_F(ZapperProcess, WithoutTheHardwareLibraryButtonsStillWork) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"TV,67,FF00,1,0,0,0,0,,0,200,44"}}});
    ZapperInstall bare(false);
    ChildProcess zapper = bare.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(40000));
    EXPECT_EQ(std::vector<DWORD>(7, 3000), bare.pauses());
    KeyboardRecorder keyboard;
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0xFFFF));
    ASSERT_TRUE(keyboard.waitForCount(2, 10000));
    EXPECT_EQ(describe({{0x44, false}, {0x44, true}}), describe(keyboard.keys()));
    EXPECT_TRUE(bare.stop(zapper));
}

// A record delay of "FFFFFFFF" is INFINITE to a wait: Zapper pauses 30 s instead (the cap and
// its log line are proved in process by DispatchTest.cpp), then sends the key and ends on
// "/exit" as usual.
TEST_F(ZapperProcess, RecordDelayOfFFFFFFFPausesThirtySeconds) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0",
                                 {{L"TVSetting", {L"TV,67,FF00,1,0,0,0,0,,FFFFFFFF,200,44"}}});
    ChildProcess zapper = install_.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(20000));
    install_.clearPauses();
    KeyboardRecorder keyboard;
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0xFFFF));
    ASSERT_TRUE(keyboard.waitForCount(2, 10000)) << "the key never came";
    EXPECT_EQ(std::vector<DWORD>{30000}, install_.pauses());
    EXPECT_EQ(describe({{0x44, false}, {0x44, true}}), describe(keyboard.keys()));
    EXPECT_TRUE(install_.stop(zapper));
}

// A record's delay waited out in real time by the shipped program: the key comes no sooner.
TEST(ZapperRecordDelay, ShippedZapperWaitsOutTheDelayBeforeTheKey) {
    constexpr DWORD kDelayMs = 500; // the line's "1F4"
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"TV,67,FF00,1,0,0,0,0,,1F4,200,44"}}});
    ZapperInstall shipped(ZapperBuild::Shipped);
    shipped.bridgeScript("");
    ChildProcess zapper = shipped.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(20000));
    KeyboardRecorder keyboard;
    const ULONGLONG notified = ::GetTickCount64();
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0xFFFF));
    ASSERT_TRUE(keyboard.waitForCount(2, 10000)) << "the key never came";
    EXPECT_GE(::GetTickCount64() - notified, kDelayMs);
    EXPECT_EQ(describe({{0x44, false}, {0x44, true}}), describe(keyboard.keys()));
    EXPECT_TRUE(shipped.pauses().empty());
    EXPECT_TRUE(shipped.stop(zapper));
    zapper_registry::reset();
}

namespace {

struct LocalFreeTraits {
    static PSECURITY_DESCRIPTOR invalid() noexcept { return nullptr; }
    static void close(PSECURITY_DESCRIPTOR memory) noexcept { ::LocalFree(memory); }
};
using UniqueLocalDescriptor = UniqueResource<PSECURITY_DESCRIPTOR, LocalFreeTraits>;

// A window of Zapper's class and caption that belongs to this program, and the WM_CLOSE
// posted to it, if any, within `timeoutMs`.
bool closeArrives(HWND window, DWORD timeoutMs) {
    const ULONGLONG end = ::GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        if (::PeekMessageW(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE)) {
            return true;
        }
        const ULONGLONG now = ::GetTickCount64();
        if (now >= end ||
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(end - now),
                                        QS_POSTMESSAGE) == WAIT_TIMEOUT) {
            return ::PeekMessageW(&message, window, WM_CLOSE, WM_CLOSE, PM_REMOVE) != FALSE;
        }
    }
}

} // namespace

// The session's instance mutex made by someone this user may not open it for (here: only the
// system may): another instance runs. Zapper ends at once, with "/exit" after asking the
// running instance's window to close, and neither stays running nor binds its library.
TEST_F(ZapperProcess, InstanceMutexThatCannotBeOpenedMeansAnotherInstance) {
    UniqueLocalDescriptor systemOnly;
    ASSERT_TRUE(::ConvertStringSecurityDescriptorToSecurityDescriptorW(
        L"D:P(A;;GA;;;SY)", SDDL_REVISION_1, systemOnly.put(), nullptr));
    SECURITY_ATTRIBUTES attributes = {sizeof attributes, systemOnly.get(), FALSE};
    const UniqueHandle mutex(
        ::CreateMutexW(&attributes, FALSE, L"KESTREL_Remote_Controller_Mutex"));
    ASSERT_TRUE(mutex.valid());
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), ::GetLastError());
    ASSERT_FALSE(
        UniqueHandle(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, L"KESTREL_Remote_Controller_Mutex"))
            .valid());
    ASSERT_EQ(static_cast<DWORD>(ERROR_ACCESS_DENIED), ::GetLastError());

    // The window a "/exit" start is to ask.
    const HWND running = ::CreateWindowExW(0, L"#32770", L"ZapperHost", WS_POPUP, 0, 0, 0, 0,
                                           nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(nullptr, running);
    for (const bool exit : {false, true}) {
        SCOPED_TRACE(exit ? "/exit" : "no argument");
        install_.clearBridgeCalls();
        ChildProcess zapper = install_.start(exit ? L"/exit" : L"");
        EXPECT_EQ(0u, zapper.wait(10000).value_or(0xFFFF));
        EXPECT_EQ(exit, closeArrives(running, exit ? 10000 : 0));
        EXPECT_TRUE(install_.bridgeCalls().empty());
    }
    ::DestroyWindow(running);
}

// The library is looked for beside Zapper and in the system folder only (there is none in the
// test machine's): one in Zapper's current folder or in a PATH folder stays unloaded. Zapper
// runs without its table here, so it ends right after the library's binding.
TEST_F(ZapperProcess, HardwareLibraryOnlyFromZappersFolderOrTheSystemFolder) {
    wchar_t system[MAX_PATH] = {};
    ASSERT_GT(::GetSystemDirectoryW(system, MAX_PATH), 0u);
    ASSERT_FALSE(std::filesystem::exists(std::filesystem::path(system) / L"SysBridge.dll"));
    zapper_registry::reset();

    struct Case {
        const char* what;
        bool beside, current, path;
    };
    const Case cases[] = {
        {"in the current folder", false, true, false},
        {"in a PATH folder", false, false, true},
        {"beside Zapper, and in both others", true, true, true},
    };
    wchar_t oldPath[32767] = {};
    const DWORD oldPathLength = ::GetEnvironmentVariableW(L"PATH", oldPath, 32767);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ZapperInstall zapper(c.beside);
        TempFolder current;
        TempFolder onPath;
        for (const auto& [wanted, folder] :
             {std::pair{c.current, current.path()}, std::pair{c.path, onPath.path()}}) {
            if (wanted) {
                ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), folder / L"SysBridge.dll"));
                bridge_standin::writeScript(folder, "");
            }
        }
        ::SetEnvironmentVariableW(L"PATH", (onPath.path().wstring() + L";" + oldPath).c_str());
        ChildProcess process = ChildProcess::start(zapper.program(), L"", current.path().wstring());
        ::SetEnvironmentVariableW(L"PATH", oldPathLength > 0 ? oldPath : nullptr);
        EXPECT_EQ(0u, process.wait(10000).value_or(0xFFFF));

        EXPECT_TRUE(bridge_standin::calls(current.path()).empty());
        EXPECT_TRUE(bridge_standin::calls(onPath.path()).empty());
        const std::vector<std::string> beside = zapper.bridgeCalls();
        EXPECT_EQ(c.beside ? 1u : 0u, bridge_standin::count(beside, "LOAD"));
    }
}

// The machine's policy "MachineTableOnly" at a real start: Zapper runs the master's line for
// the tile launcher's TV notification although the user's copy, current and complete, has
// another; the copy stays as it was, and Zapper's log tells that the policy decided.
TEST_F(ZapperProcess, MachineTableOnlyPolicyRunsTheMasterAndLeavesTheUsersCopy) {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"TVSetting", {L"TV,67,FF00,1,0,0,0,0,,0,200,44"}}});
    const std::wstring userSet = std::wstring(kZapperMachineRoot) + L"\\TVSetting";
    const std::wstring userLine = L"TV,67,FF00,1,0,0,0,0,,0,200,43";
    reg::setString(HKEY_CURRENT_USER, kZapperMachineRoot, L"CurrentVersion", L"1.0");
    reg::setDword(HKEY_CURRENT_USER, kZapperMachineRoot, L"TVSetting", 1);
    reg::setString(HKEY_CURRENT_USER, userSet, L"Line1", userLine);
    reg::setDword(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Policies\\KESTREL\\Zapper", L"MachineTableOnly",
                  1, KEY_WOW64_64KEY);
    const std::filesystem::path log = install_.folder().path() / L"zapper-log.txt";
    install_.debugLog("Level=2\r\nDestination=3\r\nLogFile=" + log.string() + "\r\n");

    ChildProcess zapper = install_.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(20000));
    KeyboardRecorder keyboard;
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"tv").value_or(0xFFFF));
    ASSERT_TRUE(keyboard.waitForCount(2, 10000));
    EXPECT_EQ(describe({{0x44, false}, {0x44, true}}), describe(keyboard.keys()));
    EXPECT_TRUE(install_.stop(zapper));

    EXPECT_EQ(userLine, reg::getString(HKEY_CURRENT_USER, userSet, L"Line1"));
    const std::string text = readFile(log);
    const size_t line = text.find("Policy MachineTableOnly: the machine's table is loaded, the "
                                  "user's copy is left as it is");
    ASSERT_NE(std::string::npos, line) << text;
    EXPECT_NE(std::string::npos, text.rfind("[INF]", line)) << text;
    EXPECT_EQ(text.rfind('\n', line), text.rfind('\n', text.rfind("[INF]", line))) << text;
}

// The installer on a machine of its own (a Wine prefix made afresh for this program, see
// fresh-prefix-test.sh): a silent install, Zapper started by a session start, an upgrade that
// refreshes the user's copy, and the uninstaller; what they do with their administrator's
// rights: no program of the installation started, an install folder of its own protected
// first. The machine's hardware library is the stand-in, in the system folder, where the
// maker's would be.
#include "KeyboardRecorder.h"
#include "TableSource.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "ZapperHarness.h"
#include "ZapperLookalike.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <thread>

using namespace testing_support;

namespace {

constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr wchar_t kInstallFolder[] = L"C:\\Program Files (x86)\\KESTREL\\Buttons";
constexpr wchar_t kMakerFolder[] = L"C:\\Program Files (x86)\\KESTREL";
// A folder of the administrator's choice outside the program folders, two levels deep.
constexpr wchar_t kOutsideFolder[] = L"C:\\Kestrel Suite\\Buttons";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"KestrelZapper";
constexpr wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrelButtons";
constexpr DWORD kInstallMs = 60000;
// A start waits for the firmware's wake-up code (3 s); the first start of a program in a
// fresh prefix takes Wine longer.
constexpr DWORD kZapperStartMs = 60000;
constexpr DWORD kKeysMs = 15000;
const std::wstring kVersion = L"" SUITE_VERSION;
const std::wstring kUpgradeVersion = L"" UPGRADE_VERSION;

std::wstring setup() {
    return windowsPath(SUITE_INSTALLER);
}

std::wstring upgradeSetup() {
    return windowsPath(UPGRADE_INSTALLER);
}

std::filesystem::path outsideParent() {
    return std::filesystem::path(kOutsideFolder).parent_path();
}

std::filesystem::path installed(const std::wstring& name) {
    return std::filesystem::path(kInstallFolder) / name;
}

std::filesystem::path systemFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH); // SysWOW64 for this 32-bit program
    return folder;
}

void install(const std::wstring& installer) {
    ASSERT_EQ(0u, runProgram(installer, L"/S", kInstallMs).value_or(99));
}

bool isInstalled() {
    return reg::keyExists(HKEY_LOCAL_MACHINE, kUninstallKey, k32);
}

// The uninstaller of the installed suite, wherever it went, runs from a copy of itself and
// ends before the removal does: the removal is over once its last step, the uninstall key, is
// gone.
void uninstall() {
    const std::wstring folder =
        reg::getString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", k32).value_or(L"");
    ASSERT_FALSE(folder.empty());
    ASSERT_EQ(0u, runProgram((std::filesystem::path(folder) / L"Uninstall.exe").wstring(), L"/S",
                             kInstallMs)
                      .value_or(99));
    ASSERT_TRUE(waitUntil([] { return !isInstalled(); }, kInstallMs));
}

void install(const std::wstring& installer, const std::wstring& folder) {
    ASSERT_EQ(0u, runProgram(installer, L"/S /D=" + folder, kInstallMs).value_or(99));
}

// A session start, as Wine's wineboot makes one: it runs the machine's Run key, in both
// registry views.
HWND sessionStart() {
    EXPECT_EQ(
        0u, runProgram((systemFolder() / L"wineboot.exe").wstring(), L"", kInstallMs).value_or(99));
    return ZapperInstall::waitUntilReady(kZapperStartMs);
}

void firmware(const std::string& entries) {
    writeFile(systemFolder() / L"SysBridge.ini", "[SysBridge]\r\n" + entries);
}

tablecheck::Key readTable(const std::string& unixPath) {
    std::wstring text;
    EXPECT_TRUE(tablecheck::readTextFile(windowsPath(unixPath), text));
    tablecheck::Key table;
    std::vector<tablecheck::Finding> findings;
    tablecheck::readTableText(text, L"table", table, findings);
    EXPECT_TRUE(findings.empty());
    return table;
}

// The keys of the default table's lines used here, as the session sees them: an ordinary
// line presses its chord's keys in order and lets them go in the same order.
constexpr char kPlayPauseKeys[] = "B3v B3^";                     // wake-up code 0x66: B3
constexpr char kRecordKeys[] = "11v 52v 11^ 52^";                // record, consumer B2: 11&52
constexpr char kUpgradeRecordKeys[] = "11v 10v 52v 11^ 10^ 52^"; // the newer table: 11&10&52

// How many strokes a description such as "11v 52v 11^ 52^" lists.
size_t strokeCount(const std::string& keys) {
    return static_cast<size_t>(std::count(keys.begin(), keys.end(), ' ') + 1);
}

// The record button as the tile launcher presses it, and the keys the session then sees.
std::string pressRecord(KeyboardRecorder& keyboard, const std::string& expected) {
    keyboard.clear();
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"record").value_or(99));
    keyboard.waitForCount(strokeCount(expected), kKeysMs);
    return describe(keyboard.keys());
}

class Installer : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The machine's hardware library, answering from SysBridge.ini beside it.
        ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), systemFolder() / L"SysBridge.dll"));
    }

    void SetUp() override { firmware(""); }

    void TearDown() override {
        if (isInstalled()) {
            uninstall();
        }
        if (const HWND window = ZapperInstall::mainWindow()) {
            ::PostMessageW(window, WM_CLOSE, 0, 0);
            waitUntil([] { return ZapperInstall::mainWindow() == nullptr; }, kInstallMs);
        }
        reg::deleteTree(HKEY_CURRENT_USER, kZapperMachineRoot);
        reg::deleteTree(HKEY_LOCAL_MACHINE, kZapperMachineRoot, k32);
        std::error_code ignored;
        std::filesystem::remove_all(outsideParent(), ignored);
    }
};

} // namespace

TEST_F(Installer, SilentInstallPutsTheSuiteAndTheMasterTableInPlace) {
    install(setup());

    std::set<std::wstring> files;
    for (const auto& entry : std::filesystem::directory_iterator(kInstallFolder)) {
        files.insert(entry.path().filename().wstring());
    }
    const std::set<std::wstring> expected = {
        L"Zapper.exe",     L"Startpad.exe", L"Tunerdesk.exe",  L"Tilehop.exe",    L"Zonewatch.exe",
        L"ModelProbe.exe", L"Dimmer.exe",   L"tablecheck.exe", L"ConfigInfo.ini", L"Uninstall.exe"};
    EXPECT_EQ(expected, files);
    // The checker beside the programs finds the master it wrote clean.
    EXPECT_EQ(0u,
              runProgram(installed(L"tablecheck.exe").wstring(), L"--quiet --machine", kInstallMs)
                  .value_or(99));
    EXPECT_EQ(readFile(windowsPath(CONFIG_INFO)), readFile(installed(L"ConfigInfo.ini")));

    // The master, value by value as the table file gives it, and the product version.
    const tablecheck::Key table = readTable(DEFAULT_TABLE);
    EXPECT_EQ(kVersion,
              reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"CurrentVersion", k32)
                  .value_or(L""));
    for (const tablecheck::Value& value : table.values) {
        EXPECT_EQ(tablecheck::valueNumber(value),
                  reg::getDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, value.name, k32));
    }
    size_t lines = 0;
    for (const tablecheck::Key& set : table.subkeys) {
        const std::wstring key = std::wstring(kZapperMachineRoot) + L"\\" + set.name;
        for (const tablecheck::Value& value : set.values) {
            EXPECT_EQ(tablecheck::valueText(value),
                      reg::getString(HKEY_LOCAL_MACHINE, key, value.name, k32).value_or(L"-"));
            ++lines;
        }
    }
    EXPECT_GT(lines, 30u);

    const std::wstring zapper = L"\"" + installed(L"Zapper.exe").wstring() + L"\"";
    EXPECT_EQ(zapper, reg::getString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, k32).value_or(L""));

    const std::pair<const wchar_t*, std::wstring> entries[] = {
        {L"DisplayName", L"Kestrel Button Suite"},
        {L"DisplayVersion", kVersion},
        {L"Publisher", L"KESTREL"},
        {L"InstallLocation", kInstallFolder},
        {L"UninstallString", L"\"" + installed(L"Uninstall.exe").wstring() + L"\""},
        {L"QuietUninstallString", L"\"" + installed(L"Uninstall.exe").wstring() + L"\" /S"},
    };
    for (const auto& [name, value] : entries) {
        EXPECT_EQ(value, reg::getString(HKEY_LOCAL_MACHINE, kUninstallKey, name, k32).value_or(L""))
            << tablecheck::toUtf8(name);
    }
}

// A session start runs the Run key; Zapper makes the user's copy from the master and runs the
// default table: here its line for the button that switched the machine on (wake-up code
// 0x66, no resume delay), which presses PlayPause.
TEST_F(Installer, SessionStartRunsZapperWithTheDefaultTable) {
    install(setup());
    firmware("WakeupCode=0x66\r\n");
    KeyboardRecorder keyboard;
    ASSERT_TRUE(keyboard.installed());

    ASSERT_NE(nullptr, sessionStart());
    EXPECT_EQ(
        kVersion,
        reg::getString(HKEY_CURRENT_USER, kZapperMachineRoot, L"CurrentVersion").value_or(L""));
    keyboard.waitForCount(strokeCount(kPlayPauseKeys), kKeysMs);
    EXPECT_EQ(kPlayPauseKeys, describe(keyboard.keys()));
}

// An upgrade raises "CurrentVersion": the next start copies the new master over the user's
// copy. The newer table changes the record line; a line only the user had stays, and so does
// the running Zapper's closing: the upgrade closes it before it replaces its files.
TEST_F(Installer, UpgradeRefreshesTheUsersCopyAndKeepsWhatOnlyTheUserHad) {
    install(setup());
    KeyboardRecorder keyboard;
    ASSERT_NE(nullptr, sessionStart());
    EXPECT_EQ(kRecordKeys, pressRecord(keyboard, kRecordKeys));
    const std::wstring userSet = std::wstring(kZapperMachineRoot) + L"\\RemoteSetting";
    reg::setString(HKEY_CURRENT_USER, userSet, L"Mine", L"Mine,93,FF00,1,0,0,0,0,,0,200,7B");

    install(upgradeSetup());
    EXPECT_EQ(nullptr, ZapperInstall::mainWindow()) << "the upgrade closes the running Zapper";
    EXPECT_EQ(kUpgradeVersion,
              reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"CurrentVersion", k32)
                  .value_or(L""));

    ASSERT_NE(nullptr, sessionStart());
    EXPECT_EQ(
        kUpgradeVersion,
        reg::getString(HKEY_CURRENT_USER, kZapperMachineRoot, L"CurrentVersion").value_or(L""));
    EXPECT_EQ(kUpgradeRecordKeys, pressRecord(keyboard, kUpgradeRecordKeys));
    EXPECT_EQ(L"Mine,93,FF00,1,0,0,0,0,,0,200,7B",
              reg::getString(HKEY_CURRENT_USER, userSet, L"Mine").value_or(L""));
}

// The uninstaller closes the running Zapper and removes the folder, the master, the Run entry
// and its own entry; users' copies stay, and so does what others wrote beside the master.
TEST_F(Installer, UninstallRemovesWhatTheInstallerAddedAndStopsZapper) {
    install(setup());
    const HWND window = sessionStart();
    ASSERT_NE(nullptr, window);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const HANDLE zapper = ::OpenProcess(SYNCHRONIZE, FALSE, processId);
    ASSERT_NE(nullptr, zapper);
    reg::setString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"Region", L"E", k32);

    uninstall();
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(zapper, kInstallMs));
    ::CloseHandle(zapper);
    EXPECT_FALSE(std::filesystem::exists(kInstallFolder));
    EXPECT_FALSE(std::filesystem::exists(kMakerFolder));
    EXPECT_FALSE(reg::getString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, k32).has_value());
    EXPECT_FALSE(reg::keyExists(HKEY_LOCAL_MACHINE, kUninstallKey, k32));
    EXPECT_FALSE(reg::keyExists(HKEY_LOCAL_MACHINE,
                                std::wstring(kZapperMachineRoot) + L"\\RemoteSetting", k32));
    for (const wchar_t* name : {L"CurrentVersion", L"DelayAfterResume", L"RemoteSetting"}) {
        EXPECT_FALSE(reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, name, k32) ||
                     reg::getDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, name, k32));
    }
    EXPECT_EQ(L"E",
              reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"Region", k32).value_or(L""));
    EXPECT_TRUE(reg::keyExists(HKEY_CURRENT_USER, kZapperMachineRoot));
}

namespace {

// Wine's trace of the calls named in `functions` (its relay channel), in the programs started
// while this object lives.
class CallTrace {
public:
    explicit CallTrace(const std::wstring& functions) {
        reg::setString(HKEY_CURRENT_USER, kWineDebugKey, L"RelayInclude", functions);
        ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all,+relay");
        std::error_code none; // no trace yet: it starts empty
        start_ = std::filesystem::file_size(windowsPath(WINE_TRACE_FILE), none);
        if (none) {
            start_ = 0;
        }
    }
    ~CallTrace() {
        ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
        reg::deleteTree(HKEY_CURRENT_USER, kWineDebugKey);
    }
    CallTrace(const CallTrace&) = delete;
    CallTrace& operator=(const CallTrace&) = delete;

    struct Call {
        std::string arguments; // as Wine's relay channel shows them: 0012f0c0 L"C:\\A",...
        std::string result;    // "retval=..."
    };

    // Each call of `function` ("dll.name": the library the caller asked, not the one it
    // forwards to) since this object was made, with its result: the next return of that
    // function on the same thread ("0024:Call ...", "0024:Ret  ...").
    std::vector<Call> calls(const std::string& function) const {
        std::ifstream in(std::filesystem::path(windowsPath(WINE_TRACE_FILE)), std::ios::binary);
        in.seekg(static_cast<std::streamoff>(start_));
        std::vector<Call> found;
        std::map<std::string, size_t> open; // thread -> its call without a result yet
        const std::string call = ":Call " + function + "(";
        const std::string back = ":Ret  " + function + "() retval=";
        for (std::string line; std::getline(in, line);) {
            const std::string thread = line.substr(0, line.find(':'));
            size_t at = line.find(call);
            if (at != std::string::npos) {
                const size_t end = line.rfind(") ret=");
                open[thread] = found.size();
                found.push_back({line.substr(at + call.size(), end - at - call.size()), ""});
            } else if ((at = line.find(back)) != std::string::npos && open.count(thread) != 0) {
                const size_t value = at + back.size() - std::string("retval=").size();
                found[open[thread]].result = line.substr(value, line.find(' ', value) - value);
                open.erase(thread);
            }
        }
        return found;
    }

    // The calls of `function` whose first argument, a text, is `text`.
    std::vector<Call> callsFor(const std::string& function, const std::wstring& text) const {
        const std::string wanted = traced(text);
        std::vector<Call> found;
        for (const Call& c : calls(function)) {
            // "007a8a50 L\"C:\\A\",...": the text's address, then the text.
            const std::string rest = c.arguments.substr(c.arguments.find(' ') + 1);
            if (rest == wanted || rest.compare(0, wanted.size() + 1, wanted + ",") == 0) {
                found.push_back(c);
            }
        }
        return found;
    }

    // "C:\\A B" as Wine's relay channel shows the text L"C:\A B".
    static std::string traced(const std::wstring& text) {
        std::string result = "L\"";
        for (const wchar_t c : text) {
            if (c == L'\\') {
                result += "\\\\";
            } else {
                result += static_cast<char>(c);
            }
        }
        return result + "\"";
    }

private:
    static constexpr wchar_t kWineDebugKey[] = L"Software\\Wine\\Debug";
    std::uintmax_t start_ = 0;
};

constexpr wchar_t kTracedCalls[] =
    L"CreateDirectoryW;DeleteFileW;SetFileSecurityW;SetNamedSecurityInfoW;"
    L"ConvertStringSecurityDescriptorToSecurityDescriptorW";
constexpr char kCreateDirectory[] = "KERNEL32.CreateDirectoryW";
constexpr char kDeleteFile[] = "KERNEL32.DeleteFileW";
constexpr char kSetNamedSecurity[] = "advapi32.SetNamedSecurityInfoW";
constexpr char kSetFileSecurity[] = "advapi32.SetFileSecurityW";
constexpr char kConvert[] = "advapi32.ConvertStringSecurityDescriptorToSecurityDescriptorW";
// The program folders' protection as the installer asks for it.
constexpr char kProtection[] =
    "L\"O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)\"";
// Owner, access list, and the list protected from inheritance.
constexpr char kProtectedParts[] = "80000005";
constexpr char kSucceeded[] = "retval=00000001";
constexpr char kFailed[] = "retval=00000000";

// The second argument of a call whose first one is a text: "00794240" in
// 007a8a50 L"C:\\A",00794240.
std::string secondArgument(const CallTrace::Call& call) {
    const size_t quote = call.arguments.find("\",");
    return quote == std::string::npos ? "" : call.arguments.substr(quote + 2, 8);
}

// The files an installation holds.
const wchar_t* const kInstalledFiles[] = {
    L"Zapper.exe",     L"Startpad.exe", L"Tunerdesk.exe",  L"Tilehop.exe",    L"Zonewatch.exe",
    L"ModelProbe.exe", L"Dimmer.exe",   L"tablecheck.exe", L"ConfigInfo.ini", L"Uninstall.exe"};

} // namespace

// The elevated upgrade and uninstall close a running Zapper through its window only: the
// program in the install folder (here a recording stand-in in Zapper.exe's place) is never
// started, whatever window claims to be Zapper's. A window that takes WM_CLOSE and stays is
// given its bounded time, and both still complete.
TEST_F(Installer, UpgradeAndUninstallNeverStartTheInstalledZapper) {
    install(setup());
    const std::filesystem::path record = installed(L"Zapper.exe.log");
    ZapperLookalike lookalike(ZapperLookalike::OnClose::stays);
    ASSERT_NE(nullptr, lookalike.window());

    ASSERT_TRUE(copyInto(binPath(L"recorder.exe"), installed(L"Zapper.exe")));
    install(upgradeSetup());
    EXPECT_FALSE(std::filesystem::exists(record)) << readFile(record);
    EXPECT_EQ(1, lookalike.closeRequests());
    EXPECT_EQ(
        kUpgradeVersion,
        reg::getString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", k32).value_or(L""));

    ASSERT_TRUE(copyInto(binPath(L"recorder.exe"), installed(L"Zapper.exe")));
    uninstall();
    EXPECT_FALSE(std::filesystem::exists(record)) << readFile(record);
    EXPECT_EQ(2, lookalike.closeRequests());
    EXPECT_FALSE(std::filesystem::exists(kInstallFolder));
    EXPECT_TRUE(::IsWindow(lookalike.window()));
}

// Wine keeps no access lists on folders (one set reads back as the owner's Unix permissions),
// so the proof is the call itself, as Wine's trace shows it. A folder outside the program
// folders, and each folder the installer makes on the way to it, is made by the one call that
// also gives it the program folders' protection (its second argument, the security
// attributes, is not null), and that call succeeds; later calls for those folders (the
// installer's own) find them there and make nothing. The default folder inside the program
// folders keeps what it inherits: no protection is made.
TEST_F(Installer, InstallFolderOutsideTheProgramFoldersIsMadeProtected) {
    {
        const CallTrace trace(kTracedCalls);
        install(setup());
        EXPECT_TRUE(trace.calls(kConvert).empty());
        EXPECT_TRUE(trace.calls(kSetNamedSecurity).empty());
    }
    uninstall();

    const CallTrace trace(kTracedCalls);
    install(setup(), kOutsideFolder);
    const auto converted = trace.calls(kConvert);
    ASSERT_EQ(1u, converted.size());
    EXPECT_NE(std::string::npos,
              converted[0].arguments.find(std::string(kProtection) + ",00000001,"))
        << converted[0].arguments;
    EXPECT_EQ(kSucceeded, converted[0].result);
    for (const std::wstring& folder : {outsideParent().wstring(), std::wstring(kOutsideFolder)}) {
        SCOPED_TRACE(std::filesystem::path(folder).string());
        std::vector<CallTrace::Call> made;
        for (const CallTrace::Call& call : trace.callsFor(kCreateDirectory, folder)) {
            if (call.result == kSucceeded) {
                made.push_back(call);
            }
        }
        ASSERT_EQ(1u, made.size());
        EXPECT_NE("00000000", secondArgument(made[0])) << made[0].arguments;
        EXPECT_NE("", secondArgument(made[0])) << made[0].arguments;
    }
    EXPECT_TRUE(trace.calls(kSetFileSecurity).empty());
    EXPECT_TRUE(trace.calls(kSetNamedSecurity).empty());

    EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(kOutsideFolder) / L"Zapper.exe"));
    EXPECT_EQ(L"\"" + (std::filesystem::path(kOutsideFolder) / L"Zapper.exe").wstring() + L"\"",
              reg::getString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, k32).value_or(L""));
    uninstall();
    EXPECT_FALSE(std::filesystem::exists(kOutsideFolder));
}

// A folder outside the program folders that exists already and is not this suite's
// installation is refused, empty or not (here one holding a library planted where Zapper
// would load it from): whoever made it keeps an owner's rights, and any handle opened on it,
// whatever protection it gets. Exit code 2, nothing installed, nothing there touched; and
// since the folder is looked at first, a running Zapper (here a window of its class and
// caption) is never asked to close.
TEST_F(Installer, ExistingInstallFolderOutsideIsRefusedBeforeZapperIsAsked) {
    ZapperLookalike lookalike(ZapperLookalike::OnClose::stays);
    ASSERT_NE(nullptr, lookalike.window());
    const std::filesystem::path planted = std::filesystem::path(kOutsideFolder) / L"SysBridge.dll";
    for (const bool empty : {true, false}) {
        SCOPED_TRACE(empty ? "an empty folder" : "a folder with a planted library");
        std::filesystem::create_directories(kOutsideFolder);
        if (!empty) {
            EXPECT_TRUE(copyInto(binPath(L"SysBridge.dll"), planted));
        }
        const CallTrace trace(kTracedCalls);
        EXPECT_EQ(
            2u,
            runProgram(setup(), std::wstring(L"/S /D=") + kOutsideFolder, kInstallMs).value_or(99));
        EXPECT_TRUE(trace.calls(kSetNamedSecurity).empty());
        EXPECT_TRUE(trace.calls(kSetFileSecurity).empty());
        EXPECT_FALSE(isInstalled());
        EXPECT_FALSE(
            std::filesystem::exists(std::filesystem::path(kOutsideFolder) / L"Zapper.exe"));
        EXPECT_TRUE(std::filesystem::exists(kOutsideFolder));
        EXPECT_EQ(!empty, std::filesystem::exists(planted));
        EXPECT_EQ(0, lookalike.closeRequests());
        std::error_code ignored;
        std::filesystem::remove_all(outsideParent(), ignored);
    }
}

// A folder another user makes between the installer's look and its call (here a build of
// the installer that makes the topmost missing folder itself, plainly, just before) makes the
// protected call fail: the installer stops with exit code 2 and nothing installed, makes
// nothing inside the other's folder, and leaves that folder as it is.
TEST_F(Installer, InstallFolderMadeByAnotherFirstIsRefused) {
    const CallTrace trace(kTracedCalls);
    EXPECT_EQ(2u, runProgram(windowsPath(TAKEN_INSTALLER), std::wstring(L"/S /D=") + kOutsideFolder,
                             kInstallMs)
                      .value_or(99));
    std::vector<CallTrace::Call> protectedCalls;
    for (const CallTrace::Call& call :
         trace.callsFor(kCreateDirectory, outsideParent().wstring())) {
        if (secondArgument(call) != "00000000") {
            protectedCalls.push_back(call);
        }
    }
    ASSERT_EQ(1u, protectedCalls.size());
    EXPECT_EQ(kFailed, protectedCalls[0].result);
    EXPECT_TRUE(trace.callsFor(kCreateDirectory, kOutsideFolder).empty());

    EXPECT_TRUE(std::filesystem::exists(outsideParent()));
    EXPECT_FALSE(std::filesystem::exists(kOutsideFolder));
    EXPECT_FALSE(isInstalled());
    EXPECT_FALSE(reg::getString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, k32).has_value());
    EXPECT_FALSE(
        reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"CurrentVersion", k32).has_value());
}

// An upgrade of an installation outside the program folders gives the folder the protection
// again, handed down to everything in it (SetNamedSecurityInfoW, which does that), and puts
// each file in anew, the old one removed first: a file written over would keep its own
// access list.
TEST_F(Installer, UpgradeOutsideProtectsTheFolderAgainAndRenewsItsFiles) {
    install(setup(), kOutsideFolder);
    const CallTrace trace(kTracedCalls);
    install(upgradeSetup()); // to where the installed version is
    const auto set = trace.callsFor(kSetNamedSecurity, kOutsideFolder);
    ASSERT_EQ(1u, set.size());
    // The folder, a file object (1), owner, list and the list protected.
    EXPECT_NE(std::string::npos,
              set[0].arguments.find(std::string(",00000001,") + kProtectedParts + ","))
        << set[0].arguments;
    EXPECT_EQ("retval=00000000", set[0].result); // ERROR_SUCCESS
    for (const wchar_t* file : kInstalledFiles) {
        SCOPED_TRACE(std::filesystem::path(file).string());
        const auto removed =
            trace.callsFor(kDeleteFile, (std::filesystem::path(kOutsideFolder) / file).wstring());
        ASSERT_FALSE(removed.empty());
        EXPECT_EQ(kSucceeded, removed.front().result);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::path(kOutsideFolder) / file));
    }
    EXPECT_EQ(
        kUpgradeVersion,
        reg::getString(HKEY_LOCAL_MACHINE, kUninstallKey, L"DisplayVersion", k32).value_or(L""));
    EXPECT_EQ(
        kOutsideFolder,
        reg::getString(HKEY_LOCAL_MACHINE, kUninstallKey, L"InstallLocation", k32).value_or(L""));
}

// The installer on a machine of its own (a Wine prefix made afresh for this program, see
// fresh-prefix-test.sh): a silent install, Zapper started by a session start, an upgrade that
// refreshes the user's copy, and the uninstaller. The machine's hardware library is the
// stand-in, in the system folder, where the maker's would be.
#include "ButtonLine.h"
#include "KeyCommand.h"
#include "KeyboardRecorder.h"
#include "TableSource.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

using namespace testing_support;

namespace {

constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr wchar_t kInstallFolder[] = L"C:\\Program Files (x86)\\KESTREL\\Buttons";
constexpr wchar_t kMakerFolder[] = L"C:\\Program Files (x86)\\KESTREL";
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

// The uninstaller runs from a copy of itself and ends before the removal does: the removal is
// over once its last step, the uninstall key, is gone.
void uninstall() {
    ASSERT_EQ(0u,
              runProgram(installed(L"Uninstall.exe").wstring(), L"/S", kInstallMs).value_or(99));
    ASSERT_TRUE(waitUntil([] { return !isInstalled(); }, kInstallMs));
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

// What the session sees of a key text pressed by an ordinary button.
std::vector<KeyStroke> strokes(const wchar_t* keyText) {
    CmdInfo record;
    wcsncpy_s(record.CmdParam, keyText, _TRUNCATE);
    KeyCommand command;
    (void)command.setCmdInfo(&record);
    std::vector<KeyStroke> result;
    for (const std::vector<std::uint16_t>& chord : command.chords()) {
        for (std::uint16_t key : chord) {
            result.push_back({key, false});
        }
        for (std::uint16_t key : chord) {
            result.push_back({key, true});
        }
    }
    return result;
}

// The keys of the first line of a table for a button, as the session sees them.
std::vector<KeyStroke> tableKeys(const std::string& table, DWORD page, DWORD code) {
    for (const tablecheck::Key& set : readTable(table).subkeys) {
        for (const tablecheck::Value& value : set.values) {
            ButtonInfo line;
            if (parseButtonLine(tablecheck::valueText(value), line) && line.usagePage == page &&
                line.buttonCode == code) {
                return strokes(line.cmdInfoList.front()->CmdParam);
            }
        }
    }
    ADD_FAILURE() << "no line for " << std::hex << page << "/" << code;
    return {};
}

// The record button as the tile launcher presses it, and the keys the session then sees.
std::vector<KeyStroke> pressRecord(KeyboardRecorder& keyboard, size_t expected) {
    keyboard.clear();
    EXPECT_EQ(0u, runProgram(binPath(L"tilelauncher.exe"), L"record").value_or(99));
    keyboard.waitForCount(expected, kKeysMs);
    return keyboard.keys();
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
    const std::vector<KeyStroke> expected = tableKeys(DEFAULT_TABLE, 0xFF00, 0x66);
    ASSERT_FALSE(expected.empty());
    keyboard.waitForCount(expected.size(), kKeysMs);
    EXPECT_EQ(expected, keyboard.keys()) << describe(keyboard.keys());
}

// An upgrade raises "CurrentVersion": the next start copies the new master over the user's
// copy. The newer table changes the record line; a line only the user had stays, and so does
// the running Zapper's closing: the upgrade closes it before it replaces its files.
TEST_F(Installer, UpgradeRefreshesTheUsersCopyAndKeepsWhatOnlyTheUserHad) {
    install(setup());
    KeyboardRecorder keyboard;
    ASSERT_NE(nullptr, sessionStart());
    const std::vector<KeyStroke> before = tableKeys(DEFAULT_TABLE, 0x000C, 0xB2);
    const std::vector<KeyStroke> after = tableKeys(UPGRADE_TABLE, 0x000C, 0xB2);
    ASSERT_NE(before, after) << "the newer table changes the record line";
    EXPECT_EQ(before, pressRecord(keyboard, before.size())) << describe(keyboard.keys());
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
    EXPECT_EQ(after, pressRecord(keyboard, after.size())) << describe(keyboard.keys());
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

// The Windows Installer package on a machine of its own (a Wine prefix made afresh for this
// program, see fresh-prefix-test.sh), installed, upgraded and removed silently through Wine's
// msiexec as a deployment tool runs it: what it puts in place and lists, that a later version
// replaces it and an earlier one is refused, that the setup program and the package refuse
// each other, and that an upgrade or a removal closes a running Zapper through its window
// without ever starting a program of the installation.
#include "TableSource.h"
#include "TestSupport.h"
#include "TextFile.h"
#include "UniqueHandle.h"
#include "ZapperHarness.h"
#include "ZapperLookalike.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <sstream>

using namespace testing_support;

namespace {

constexpr REGSAM k32 = KEY_WOW64_32KEY;
constexpr wchar_t kInstallFolder[] = L"C:\\Program Files (x86)\\KESTREL\\Buttons";
constexpr wchar_t kMakerFolder[] = L"C:\\Program Files (x86)\\KESTREL";
constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr wchar_t kRunValue[] = L"KestrelZapper";
constexpr wchar_t kUninstallRoot[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// The setup program's entry in the list of installed programs.
constexpr wchar_t kSetupEntry[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\KestrelButtons";
constexpr wchar_t kProductName[] = L"Kestrel Button Suite";
constexpr DWORD kInstallMs = 60000;
// A start waits for the firmware's wake-up code (3 s); the first start of a program in a
// fresh prefix takes Wine longer.
constexpr DWORD kZapperStartMs = 60000;
// msiexec's exit codes: a refused installation (a launch condition) is a failed one.
constexpr DWORD kInstalled = ERROR_SUCCESS;
constexpr DWORD kInstallFailed = ERROR_INSTALL_FAILURE; // 1603
// The setup program's exit code when the package is installed.
constexpr DWORD kSetupRefused = 3;
constexpr DWORD kNoExitCode = 0xFFFF;
const std::wstring kVersion = L"" SUITE_VERSION;
const std::wstring kUpgradeVersion = L"" UPGRADE_VERSION;

std::filesystem::path systemFolder() {
    wchar_t folder[MAX_PATH] = {};
    ::GetSystemDirectoryW(folder, MAX_PATH); // SysWOW64 for this 32-bit program
    return folder;
}

std::filesystem::path installed(const std::wstring& name) {
    return std::filesystem::path(kInstallFolder) / name;
}

DWORD msiexec(const std::wstring& arguments) {
    return runProgram((systemFolder() / L"msiexec.exe").wstring(), arguments, kInstallMs)
        .value_or(kNoExitCode);
}

DWORD installPackage(const std::string& package, const std::wstring& properties = L"") {
    return msiexec(L"/i \"" + windowsPath(package) + L"\" /qn" + properties);
}

DWORD removePackage(const std::wstring& productCodeOrPackage) {
    return msiexec(L"/x " + productCodeOrPackage + L" /qn");
}

// Wine's list of installed programs, as "product code or key|||name" lines.
struct Listed {
    std::wstring key;
    std::wstring name;
};

std::vector<Listed> installedPrograms() {
    const TempFolder folder;
    const std::wstring output = folder.file(L"list.txt");
    ChildProcess lister = ChildProcess::startWithOutput(
        (systemFolder() / L"uninstaller.exe").wstring(), L"--list", output);
    EXPECT_TRUE(lister.wait(kInstallMs).has_value());
    std::wstring text;
    EXPECT_TRUE(tablecheck::readTextFile(output, text));
    std::vector<Listed> listed;
    std::wistringstream lines(text);
    for (std::wstring line; std::getline(lines, line);) {
        if (!line.empty() && line.back() == L'\r') {
            line.pop_back();
        }
        const size_t separator = line.find(L"|||");
        if (separator != std::wstring::npos) {
            listed.push_back({line.substr(0, separator), line.substr(separator + 3)});
        }
    }
    return listed;
}

// The product codes of the suite's package entries in the list (the setup program's entry
// has the same name under a key of its own).
std::vector<std::wstring> listedPackages() {
    std::vector<std::wstring> codes;
    for (const Listed& entry : installedPrograms()) {
        if (entry.name == kProductName && !entry.key.empty() && entry.key.front() == L'{') {
            codes.push_back(entry.key);
        }
    }
    return codes;
}

std::wstring packageEntry(const std::wstring& productCode) {
    return std::wstring(kUninstallRoot) + L"\\" + productCode;
}

std::set<std::wstring> installedFiles() {
    std::set<std::wstring> files;
    std::error_code none;
    for (const auto& entry : std::filesystem::directory_iterator(kInstallFolder, none)) {
        files.insert(entry.path().filename().wstring());
    }
    return files;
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

// The master as the table file gives it, value by value, with the version given.
void expectMaster(const std::string& table, const std::wstring& version, size_t minLines = 30) {
    EXPECT_EQ(version,
              reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"CurrentVersion", k32)
                  .value_or(L""));
    const tablecheck::Key root = readTable(table);
    for (const tablecheck::Value& value : root.values) {
        EXPECT_EQ(tablecheck::valueNumber(value),
                  reg::getDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, value.name, k32))
            << tablecheck::toUtf8(value.name);
    }
    size_t lines = 0;
    for (const tablecheck::Key& set : root.subkeys) {
        const std::wstring key = std::wstring(kZapperMachineRoot) + L"\\" + set.name;
        for (const tablecheck::Value& value : set.values) {
            EXPECT_EQ(tablecheck::valueText(value),
                      reg::getString(HKEY_LOCAL_MACHINE, key, value.name, k32).value_or(L"-"))
                << tablecheck::toUtf8(value.name);
            ++lines;
        }
    }
    EXPECT_GE(lines, minLines);
}

// A session start, as Wine's wineboot makes one: it runs the machine's Run key.
HWND sessionStart() {
    EXPECT_EQ(0u, runProgram((systemFolder() / L"wineboot.exe").wstring(), L"", kInstallMs)
                      .value_or(kNoExitCode));
    return ZapperInstall::waitUntilReady(kZapperStartMs);
}

class Package : public testing::Test {
protected:
    static void SetUpTestSuite() {
        // The machine's hardware library, where the maker's would be, answering from an empty
        // SysBridge.ini: Zapper's start then takes its usual 3 s.
        ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), systemFolder() / L"SysBridge.dll"));
        writeFile(systemFolder() / L"SysBridge.ini", "[SysBridge]\r\n");
    }

    void TearDown() override {
        for (const std::wstring& code : listedPackages()) {
            EXPECT_EQ(kInstalled, removePackage(code));
        }
        if (const auto folder =
                reg::getString(HKEY_LOCAL_MACHINE, kSetupEntry, L"InstallLocation", k32)) {
            const std::wstring uninstaller = (std::filesystem::path(*folder) / L"Uninstall.exe");
            EXPECT_EQ(0u, runProgram(uninstaller, L"/S", kInstallMs).value_or(kNoExitCode));
            // It runs from a copy of itself: the removal ends with its entry.
            EXPECT_TRUE(waitUntil(
                [] { return !reg::keyExists(HKEY_LOCAL_MACHINE, kSetupEntry, k32); }, kInstallMs));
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

// What a deployment tool does first: the silent install, which puts the programs, the
// master, Zapper's start and the list entry in place, in the protected default folder only
// (the folder's property is the package's own: a command line cannot move it). The setup
// program then refuses to install beside it. A later version replaces it and leaves one
// entry; the earlier version is then refused and changes nothing.
TEST_F(Package, InstallsListsUpgradesAndRefusesAnEarlierVersion) {
    const std::wstring elsewhere = L"C:\\Kestrel Elsewhere\\";
    ASSERT_EQ(kInstalled, installPackage(SUITE_PACKAGE, L" SuiteFolder=\"" + elsewhere + L"\""));
    EXPECT_FALSE(std::filesystem::exists(elsewhere));

    const std::set<std::wstring> expected = {L"Zapper.exe",  L"Startpad.exe",   L"Tunerdesk.exe",
                                             L"Tilehop.exe", L"Zonewatch.exe",  L"ModelProbe.exe",
                                             L"Dimmer.exe",  L"tablecheck.exe", L"ConfigInfo.ini"};
    EXPECT_EQ(expected, installedFiles());
    EXPECT_EQ(readFile(windowsPath(CONFIG_INFO)), readFile(installed(L"ConfigInfo.ini")));
    expectMaster(DEFAULT_TABLE, kVersion);
    EXPECT_EQ(L"\"" + installed(L"Zapper.exe").wstring() + L"\"",
              reg::getString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, k32).value_or(L""));

    std::vector<std::wstring> packages = listedPackages();
    ASSERT_EQ(1u, packages.size());
    const std::wstring first = packages.front();
    const std::pair<const wchar_t*, std::wstring> entries[] = {
        {L"DisplayName", kProductName},
        {L"DisplayVersion", kVersion},
        {L"Publisher", L"KESTREL"},
        {L"InstallLocation", std::wstring(kInstallFolder) + L"\\"},
    };
    for (const auto& [name, value] : entries) {
        EXPECT_EQ(value,
                  reg::getString(HKEY_LOCAL_MACHINE, packageEntry(first), name, k32).value_or(L""))
            << tablecheck::toUtf8(name);
    }

    EXPECT_EQ(kSetupRefused,
              runProgram(windowsPath(SUITE_INSTALLER), L"/S", kInstallMs).value_or(kNoExitCode));
    EXPECT_FALSE(reg::keyExists(HKEY_LOCAL_MACHINE, kSetupEntry, k32));
    EXPECT_EQ(expected, installedFiles());

    ASSERT_EQ(kInstalled, installPackage(UPGRADE_PACKAGE));
    packages = listedPackages();
    ASSERT_EQ(1u, packages.size());
    EXPECT_NE(first, packages.front());
    EXPECT_EQ(kUpgradeVersion, reg::getString(HKEY_LOCAL_MACHINE, packageEntry(packages.front()),
                                              L"DisplayVersion", k32)
                                   .value_or(L""));
    expectMaster(UPGRADE_TABLE, kUpgradeVersion);
    EXPECT_EQ(expected, installedFiles());

    EXPECT_EQ(kInstallFailed, installPackage(SUITE_PACKAGE));
    EXPECT_EQ(packages, listedPackages());
    expectMaster(UPGRADE_TABLE, kUpgradeVersion);
}

// The package refuses while the setup program's installation is there, and leaves it alone.
TEST_F(Package, RefusedBesideTheSetupProgramsInstallation) {
    ASSERT_EQ(0u,
              runProgram(windowsPath(SUITE_INSTALLER), L"/S", kInstallMs).value_or(kNoExitCode));
    EXPECT_EQ(kInstallFailed, installPackage(SUITE_PACKAGE));
    EXPECT_TRUE(listedPackages().empty());
    EXPECT_TRUE(reg::keyExists(HKEY_LOCAL_MACHINE, kSetupEntry, k32));
    EXPECT_TRUE(std::filesystem::exists(installed(L"Uninstall.exe")));
    expectMaster(DEFAULT_TABLE, kVersion);
}

// The silent removal closes the running Zapper, started as at a logon, and takes away the
// programs, their folders, Zapper's start, the master and the entry. What is not the
// package's stays: the user's copy (with a line only the user has) and a value another
// program wrote beside the master.
TEST_F(Package, RemovalEndsZapperAndKeepsTheUsersCopy) {
    ASSERT_EQ(kInstalled, installPackage(SUITE_PACKAGE));
    const HWND window = sessionStart();
    ASSERT_NE(nullptr, window);
    DWORD processId = 0;
    ::GetWindowThreadProcessId(window, &processId);
    const UniqueHandle zapper(::OpenProcess(SYNCHRONIZE, FALSE, processId));
    ASSERT_TRUE(zapper.valid());
    ASSERT_EQ(kVersion, reg::getString(HKEY_CURRENT_USER, kZapperMachineRoot, L"CurrentVersion"));
    const std::wstring userSet = std::wstring(kZapperMachineRoot) + L"\\RemoteSetting";
    const std::wstring mine = L"Mine,93,FF00,1,0,0,0,0,,0,200,7B";
    reg::setString(HKEY_CURRENT_USER, userSet, L"Mine", mine);
    reg::setString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"Region", L"E", k32);

    EXPECT_EQ(kInstalled, removePackage(L"\"" + windowsPath(SUITE_PACKAGE) + L"\""));
    EXPECT_EQ(WAIT_OBJECT_0, ::WaitForSingleObject(zapper.get(), kInstallMs));
    EXPECT_TRUE(listedPackages().empty());
    EXPECT_FALSE(std::filesystem::exists(kInstallFolder));
    EXPECT_FALSE(std::filesystem::exists(kMakerFolder));
    EXPECT_FALSE(reg::getString(HKEY_LOCAL_MACHINE, kRunKey, kRunValue, k32).has_value());
    EXPECT_FALSE(reg::keyExists(HKEY_LOCAL_MACHINE, userSet, k32));
    for (const wchar_t* name : {L"CurrentVersion", L"DelayAfterResume", L"RemoteSetting"}) {
        EXPECT_FALSE(reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, name, k32) ||
                     reg::getDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, name, k32))
            << tablecheck::toUtf8(name);
    }
    EXPECT_EQ(L"E",
              reg::getString(HKEY_LOCAL_MACHINE, kZapperMachineRoot, L"Region", k32).value_or(L""));
    EXPECT_EQ(kVersion, reg::getString(HKEY_CURRENT_USER, kZapperMachineRoot, L"CurrentVersion"));
    EXPECT_EQ(mine, reg::getString(HKEY_CURRENT_USER, userSet, L"Mine"));
    EXPECT_TRUE(reg::getString(HKEY_CURRENT_USER, userSet, L"Line001").has_value());
}

// The upgrade and the removal run with an administrator's rights: they ask the window that
// claims to be Zapper's to close, once each, and never start the installed program (here a
// recording stand-in in Zapper.exe's place). A window that takes the message and stays costs
// its bounded time, and both still complete.
TEST_F(Package, UpgradeAndRemovalNeverStartTheInstalledZapper) {
    ASSERT_EQ(kInstalled, installPackage(SUITE_PACKAGE));
    const std::filesystem::path record = installed(L"Zapper.exe.log");
    const ZapperLookalike lookalike(ZapperLookalike::OnClose::stays);
    ASSERT_NE(nullptr, lookalike.window());

    ASSERT_TRUE(copyInto(binPath(L"recorder.exe"), installed(L"Zapper.exe")));
    EXPECT_EQ(kInstalled, installPackage(UPGRADE_PACKAGE));
    EXPECT_FALSE(std::filesystem::exists(record)) << readFile(record);
    // Wine does not tell the earlier version's removal that it is part of an upgrade, so there
    // the earlier version's action asks again (README.md, "Deployment").
    const int upgradeRequests = lookalike.closeRequests();
    EXPECT_LE(1, upgradeRequests);
    const std::vector<std::wstring> packages = listedPackages();
    ASSERT_EQ(1u, packages.size());
    EXPECT_EQ(kUpgradeVersion, reg::getString(HKEY_LOCAL_MACHINE, packageEntry(packages.front()),
                                              L"DisplayVersion", k32)
                                   .value_or(L""));

    ASSERT_TRUE(copyInto(binPath(L"recorder.exe"), installed(L"Zapper.exe")));
    EXPECT_EQ(kInstalled, removePackage(packages.front()));
    EXPECT_FALSE(std::filesystem::exists(record)) << readFile(record);
    EXPECT_EQ(upgradeRequests + 1, lookalike.closeRequests());
    EXPECT_FALSE(std::filesystem::exists(kInstallFolder));
    EXPECT_TRUE(listedPackages().empty());
    EXPECT_TRUE(::IsWindow(lookalike.window()));
}

// Names and lines with the characters that the package's source, its compiler's preprocessor
// and the installer's formatted text treat specially reach the registry exactly, and go with
// the package.
TEST_F(Package, EveryCharacterOfTheTableReachesTheMasterExactly) {
    ASSERT_EQ(kInstalled, installPackage(ODD_PACKAGE));
    expectMaster(ODD_TABLE, L"1.0.0", 2);
    const tablecheck::Key table = readTable(ODD_TABLE);
    ASSERT_EQ(1u, table.subkeys.size());
    const std::wstring set = std::wstring(kZapperMachineRoot) + L"\\" + table.subkeys[0].name;
    EXPECT_EQ(kInstalled, removePackage(L"\"" + windowsPath(ODD_PACKAGE) + L"\""));
    EXPECT_FALSE(reg::keyExists(HKEY_LOCAL_MACHINE, set, k32));
    EXPECT_FALSE(reg::getDword(HKEY_LOCAL_MACHINE, kZapperMachineRoot, table.subkeys[0].name, k32));
}

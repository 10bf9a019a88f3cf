#include "LauncherMachine.h"

#include "RecorderLog.h"

using namespace testing_support;
using namespace launcher_names;

namespace {

std::wstring appPathsEntry(const std::wstring& fileName) {
    return std::wstring(kAppPaths) + L"\\" + fileName;
}

constexpr const wchar_t* kAppPathsNames[] = {L"PCastHD2.exe", L"Cinedeck.exe", L"SMILauncher.exe",
                                             L"Wmplayer.exe"};

} // namespace

LauncherMachine::LauncherMachine() {
    clean();
}

LauncherMachine::~LauncherMachine() {
    clean();
}

void LauncherMachine::clean() {
    reg::deleteTree(HKEY_LOCAL_MACHINE, kPeridotKey);
    reg::deleteKeyIfEmpty(HKEY_LOCAL_MACHINE, L"SOFTWARE\\BUFFALO INC.");
    reg::deleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KESTREL\\AVApplication");
    reg::deleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ArcSoft\\ArcSoft TV");
    reg::deleteKeyIfEmpty(HKEY_LOCAL_MACHINE, L"SOFTWARE\\ArcSoft");
    for (const wchar_t* name : kAppPathsNames) {
        reg::deleteTree(HKEY_LOCAL_MACHINE, appPathsEntry(name));
    }
    HKEY zapper = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kRegionKey, 0, KEY_SET_VALUE | KEY_WOW64_32KEY,
                        &zapper) == ERROR_SUCCESS) {
        ::RegDeleteValueW(zapper, L"Region");
        ::RegCloseKey(zapper);
    }
    reg::deleteKeyIfEmpty(HKEY_LOCAL_MACHINE, kRegionKey, KEY_WOW64_32KEY);
    for (const REGSAM view : {KEY_WOW64_32KEY, KEY_WOW64_64KEY}) {
        reg::deleteTree(HKEY_LOCAL_MACHINE, kQuickTilesKey, view);
        reg::deleteKeyIfEmpty(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Kestrel", view);
    }
    std::error_code ignored;
    std::filesystem::remove_all(std::filesystem::path(kMediaCenterShell).parent_path(), ignored);
}

std::filesystem::path LauncherMachine::placeApplication(const std::wstring& subfolder,
                                                        const std::wstring& fileName) {
    const std::filesystem::path folder = folder_.path() / subfolder;
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / fileName;
    placeRecorder(program);
    // A fresh installation has no past starts.
    std::error_code ignored;
    std::filesystem::remove(program.wstring() + L".log", ignored);
    return program;
}

std::filesystem::path LauncherMachine::installPeridot(bool trailingBackslash) {
    const auto program = placeApplication(L"PCastTV4", L"PCastHD2.exe");
    reg::setString(HKEY_LOCAL_MACHINE, kPeridotKey, L"Dir",
                   program.parent_path().wstring() + (trailingBackslash ? L"\\" : L""));
    reg::setString(HKEY_LOCAL_MACHINE, appPathsEntry(L"PCastHD2.exe"), L"", program.wstring());
    return program;
}

std::filesystem::path LauncherMachine::installOpaline() {
    const auto program = placeApplication(L"Cinedeck", L"Cinedeck.exe");
    reg::setString(HKEY_LOCAL_MACHINE, kOpalineKey, L"InstallPath",
                   program.parent_path().wstring());
    reg::setString(HKEY_LOCAL_MACHINE, appPathsEntry(L"Cinedeck.exe"), L"", program.wstring());
    return program;
}

std::filesystem::path LauncherMachine::installArcSoftTV(bool withProgram) {
    const auto program = placeApplication(L"ArcSoft TV", L"ArcSoftTV.exe");
    reg::setString(HKEY_LOCAL_MACHINE, kArcSoftKey, L"AppName", program.wstring());
    if (!withProgram) {
        std::filesystem::remove(program);
    }
    return program;
}

std::filesystem::path LauncherMachine::installSMILauncher(bool trailingBackslash) {
    const auto program = placeApplication(L"SMI", L"SMILauncher.exe");
    reg::setString(HKEY_LOCAL_MACHINE, appPathsEntry(L"SMILauncher.exe"), L"Path",
                   program.parent_path().wstring() + (trailingBackslash ? L"\\" : L""));
    return program;
}

std::filesystem::path LauncherMachine::installMediaPlayer() {
    const auto program = placeApplication(L"Windows Media Player", L"wmplayer.exe");
    reg::setString(HKEY_LOCAL_MACHINE, appPathsEntry(L"Wmplayer.exe"), L"", program.wstring());
    return program;
}

void LauncherMachine::installMediaCenter() {
    const std::filesystem::path shell = kMediaCenterShell;
    std::filesystem::create_directories(shell.parent_path());
    writeFile(shell, "MZ");
}

void LauncherMachine::setRegion(const std::wstring& region) {
    HKEY zapper = nullptr;
    ::RegCreateKeyExW(HKEY_LOCAL_MACHINE, kRegionKey, 0, nullptr, 0,
                      KEY_ALL_ACCESS | KEY_WOW64_32KEY, nullptr, &zapper, nullptr);
    if (region.empty()) {
        ::RegDeleteValueW(zapper, L"Region");
    } else {
        ::RegSetValueExW(zapper, L"Region", 0, REG_SZ,
                         reinterpret_cast<const BYTE*>(region.c_str()),
                         static_cast<DWORD>((region.size() + 1) * sizeof(wchar_t)));
    }
    ::RegCloseKey(zapper);
}

void LauncherMachine::setTilehopInstallPath(const std::filesystem::path& folder, REGSAM view) {
    reg::setString(HKEY_LOCAL_MACHINE, kQuickTilesKey, L"InstallPath", folder.wstring(), view);
}

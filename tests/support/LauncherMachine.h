// The machine around the launchers as a test installs it: the outside applications as recorder
// copies under their names, with the registry entries and files the launchers look for, the
// region, the installed Tilehop. Everything is removed again when the object goes (and before
// it is made, in case an earlier run was cut short).
#pragma once

#include "TestSupport.h"

#include <filesystem>
#include <string>

// Names written out here, not taken from the programs' headers: a misspelt name must show.
namespace launcher_names {
constexpr wchar_t kAppPaths[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr wchar_t kPeridotKey[] = L"SOFTWARE\\BUFFALO INC.\\PCastTV4";
constexpr wchar_t kOpalineKey[] = L"SOFTWARE\\KESTREL\\AVApplication\\Application";
constexpr wchar_t kArcSoftKey[] = L"SOFTWARE\\ArcSoft\\ArcSoft TV\\5.0";
constexpr wchar_t kRegionKey[] = L"SOFTWARE\\Kestrel\\Zapper";
constexpr wchar_t kQuickTilesKey[] = L"SOFTWARE\\Kestrel\\QuickTiles";
constexpr wchar_t kMediaCenterShell[] = L"C:\\windows\\eHome\\ehshell.exe";
constexpr wchar_t kGuideWindowClass[] = L"PCastGGuideWndCls";
} // namespace launcher_names

class LauncherMachine {
public:
    LauncherMachine();
    ~LauncherMachine();
    LauncherMachine(const LauncherMachine&) = delete;
    LauncherMachine& operator=(const LauncherMachine&) = delete;

    // Removes every entry and file below.
    static void clean();

    // The PC TV application: "Dir" (with or without its trailing backslash) and App Paths.
    std::filesystem::path installPeridot(bool trailingBackslash = true);
    // The AV application: "InstallPath" and App Paths.
    std::filesystem::path installOpaline();
    // ArcSoft TV: "AppName" with the program's full path; the program removed again if asked.
    std::filesystem::path installArcSoftTV(bool withProgram = true);
    // SMILauncher: its App Paths entry's "Path" (with or without the trailing backslash).
    std::filesystem::path installSMILauncher(bool trailingBackslash = true);
    // Windows Media Player: its App Paths entry, whose default value names the program.
    std::filesystem::path installMediaPlayer();
    // Windows Media Center: its shell program in the Windows folder.
    void installMediaCenter();
    // The region as Zonewatch leaves it (32-bit view); empty: no value.
    void setRegion(const std::wstring& region);
    // Tilehop as the tile-launcher product installs it: "InstallPath" in the given view.
    void setTilehopInstallPath(const std::filesystem::path& folder, REGSAM view);

    const testing_support::TempFolder& folder() const { return folder_; }

private:
    // A recorder copy named `fileName` in a subfolder of its own.
    std::filesystem::path placeApplication(const std::wstring& subfolder,
                                           const std::wstring& fileName);

    testing_support::TempFolder folder_;
};

// Where the launchers find the applications they start: the registry entries and files the
// outside applications leave on a machine, and the read-only lookups over them. Startpad and
// Tunerdesk start what these find; the table checker tells with them what a button's launcher
// will start on this machine.
#pragma once

#include <windows.h>

#include <string>

// The App Paths registrations the shell resolves bare program names by.
constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

// Startpad's: the region Zonewatch records (32-bit view; only its first character counts),
// Windows Media Center's shell below the Windows folder, and the TV and media applications.
constexpr wchar_t kRegionKey[] = L"SOFTWARE\\Kestrel\\ZAPPER";
constexpr wchar_t kRegionValue[] = L"Region";
constexpr wchar_t kMediaCenterShell[] = L"\\eHome\\ehshell.exe";
constexpr wchar_t kArcSoftTVKey[] = L"SOFTWARE\\ArcSoft\\ArcSoft TV\\5.0";
constexpr wchar_t kArcSoftTVValue[] = L"AppName";
constexpr wchar_t kSMILauncherFile[] = L"SMILauncher.exe";
constexpr wchar_t kSMILauncherValue[] = L"Path";
constexpr wchar_t kMediaPlayerFile[] = L"Wmplayer.exe";

// Tunerdesk's: the PC TV application (Peridot) and the AV application (Opaline), and the PC TV
// application's programme-guide window.
constexpr wchar_t kPeridotKey[] = L"SOFTWARE\\BUFFALO INC.\\PCastTV4";
constexpr wchar_t kPeridotValue[] = L"Dir";
constexpr wchar_t kPeridotFile[] = L"PCastHD2.exe";
constexpr wchar_t kOpalineKey[] = L"SOFTWARE\\KESTREL\\AVApplication\\Application";
constexpr wchar_t kOpalineValue[] = L"InstallPath";
constexpr wchar_t kOpalineFile[] = L"Cinedeck.exe";
constexpr wchar_t kGuideWindowClass[] = L"PCastGGuideWndCls";

// S_OK when Media Center's shell program exists (or the Windows folder is unknown), else E_FAIL.
[[nodiscard]] HRESULT getMediaCenterAppPath() noexcept;
// ArcSoft TV's program from "AppName": S_OK, the registry's code, or E_FAIL when it is missing.
[[nodiscard]] HRESULT getArcSoftTVAppPath(std::wstring& path) noexcept;
// The "Path" of SMILauncher's App Paths entry followed directly by its file name: S_OK, the
// registry's code, or E_FAIL when no file is there.
[[nodiscard]] HRESULT getSMILauncherAppPath(std::wstring& path) noexcept;
// Whether Windows Media Player's App Paths key opens.
[[nodiscard]] bool isInstalled() noexcept;

// The PC TV application's full path ("Dir" followed directly by its file name): S_OK when the
// file exists, E_FAIL when not, or the registry's code.
[[nodiscard]] HRESULT getPeridotAppPath(std::wstring& path) noexcept;
// The AV application's full path ("InstallPath", a backslash, its file name); the same results.
[[nodiscard]] HRESULT getOpalineAppPath(std::wstring& path) noexcept;

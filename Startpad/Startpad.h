// Startpad, the Media Center button launcher: on a machine without Windows Media Center it
// presses the Windows key in the regions "J" and "N", and elsewhere starts the first TV or media
// application it finds, after the start-screen hand-off. A library, so that tests link it.
#pragma once

#include <windows.h>

#include <string>

// The region Zonewatch records (32-bit view); only its first character counts.
constexpr wchar_t kRegionKey[] = L"SOFTWARE\\Kestrel\\ZAPPER";
constexpr wchar_t kRegionValue[] = L"Region";
constexpr wchar_t kMediaCenterShell[] = L"\\eHome\\ehshell.exe";
constexpr wchar_t kArcSoftTVKey[] = L"SOFTWARE\\ArcSoft\\ArcSoft TV\\5.0";
constexpr wchar_t kArcSoftTVValue[] = L"AppName";
constexpr wchar_t kArcSoftTVParameters[] = L"-h";
constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";
constexpr wchar_t kSMILauncherFile[] = L"SMILauncher.exe";
constexpr wchar_t kSMILauncherValue[] = L"Path";
constexpr wchar_t kMediaPlayerFile[] = L"Wmplayer.exe";

// S_OK when Media Center's shell program exists (or the Windows folder is unknown), else E_FAIL.
[[nodiscard]] HRESULT getMediaCenterAppPath() noexcept;
// ArcSoft TV's program from "AppName": S_OK, the registry's code, or E_FAIL when it is missing.
[[nodiscard]] HRESULT getArcSoftTVAppPath(std::wstring& path) noexcept;
// The "Path" of SMILauncher's App Paths entry followed directly by its file name: S_OK, the
// registry's code, or E_FAIL when no file is there.
[[nodiscard]] HRESULT getSMILauncherAppPath(std::wstring& path) noexcept;
// Whether Windows Media Player's App Paths key opens.
[[nodiscard]] bool isInstalled() noexcept;

// One run; the exit code, always 0.
int runStartpad() noexcept;

// Tunerdesk, the TV and guide button launcher: turns the option Zapper gives it into the start
// of the PC TV application (PCastHD2) or else the AV application (Cinedeck) with the matching
// view; "/Power" closes an open programme guide and puts the machine to sleep instead. A
// library, so that tests link it.
#pragma once

#include <windows.h>

#include <string>

constexpr wchar_t kPeridotKey[] = L"SOFTWARE\\BUFFALO INC.\\PCastTV4";
constexpr wchar_t kPeridotValue[] = L"Dir";
constexpr wchar_t kPeridotFile[] = L"PCastHD2.exe";
constexpr wchar_t kOpalineKey[] = L"SOFTWARE\\KESTREL\\AVApplication\\Application";
constexpr wchar_t kOpalineValue[] = L"InstallPath";
constexpr wchar_t kOpalineFile[] = L"Cinedeck.exe";
constexpr wchar_t kGuideWindowClass[] = L"PCastGGuideWndCls";
// How long the guide window may take to handle its close request; a window that does not
// answer in time is left alone and the machine stays awake.
constexpr UINT kGuideCloseWaitMs = 5000;

// The PC TV application's full path ("Dir" followed directly by its file name): S_OK when the
// file exists, E_FAIL when not, or the registry's code.
[[nodiscard]] HRESULT getPeridotAppPath(std::wstring& path) noexcept;
// The AV application's full path ("InstallPath", a backslash, its file name); the same results.
[[nodiscard]] HRESULT getOpalineAppPath(std::wstring& path) noexcept;

// The power button's toggle with the programme guide found open: closes it (a guide that
// vanished meanwhile counts as closed), then asks for sleep. A guide that does not handle its
// close request within kGuideCloseWaitMs is left alone and the machine stays awake.
void closeGuideAndSleep(HWND guide) noexcept;

// One run for the command line's first argument (null when there is none); the exit code,
// always 0.
int runTunerdesk(const wchar_t* option) noexcept;

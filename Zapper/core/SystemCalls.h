// Zapper's calls into system libraries that the system does not keep among its known ones
// (wtsapi32, comctl32, msvfw32): bound on first use, from the system folder only
// (SystemLibrary.h), never imported at Zapper's start. Each answers what the system's function
// answers, or that function's failure value when it cannot be bound.
#pragma once

#include <windows.h>
#include <commctrl.h>

// WTSRegisterSessionNotification and WTSUnRegisterSessionNotification.
[[nodiscard]] BOOL registerSessionNotification(HWND window, DWORD flags) noexcept;
BOOL unregisterSessionNotification(HWND window) noexcept;

// InitCommonControlsEx.
BOOL initCommonControls(const INITCOMMONCONTROLSEX& controls) noexcept;

// MCIWndCreateW: the media-control window, or null.
[[nodiscard]] HWND createMediaWindow(HWND parent, HINSTANCE instance, DWORD style,
                                     const wchar_t* file) noexcept;

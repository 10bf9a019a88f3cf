// Zapper's only window, by which Zapper is found in a session: a dialog of the dialog class
// with its own caption. A second start and the table checker look for it.
#pragma once

#include <windows.h>

constexpr wchar_t kMainWindowClass[] = L"#32770";
constexpr wchar_t kMainWindowCaption[] = L"ZapperHost";

// Zapper's window in this session, or null when Zapper is not running.
inline HWND findZapperWindow() {
    return ::FindWindowW(kMainWindowClass, kMainWindowCaption);
}

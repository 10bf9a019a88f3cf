// Zapper's only window, by which Zapper is found in a session: a dialog of the dialog class
// with its own caption. A second start and the table checker look for it. Once Zapper has
// loaded its table, the window carries the table's fingerprint (TableDigest.h) as a property,
// so that the checker can tell whether the table it loads changed since.
#pragma once

#include <windows.h>

#include <cstdint>

constexpr wchar_t kMainWindowClass[] = L"#32770";
constexpr wchar_t kMainWindowCaption[] = L"ZapperHost";

// Zapper's window in this session, or null when Zapper is not running.
inline HWND findZapperWindow() {
    return ::FindWindowW(kMainWindowClass, kMainWindowCaption);
}

constexpr wchar_t kLoadedTableProperty[] = L"KestrelLoadedTable";

// The fingerprint of the table the Zapper of `window` loaded; 0 while it has loaded none.
inline DWORD loadedTableDigest(HWND window) {
    return static_cast<DWORD>(
        reinterpret_cast<std::uintptr_t>(::GetPropW(window, kLoadedTableProperty)));
}

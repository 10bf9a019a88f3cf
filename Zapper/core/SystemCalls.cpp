/*
 * Forwards each call to a system function bound by name from its library. The function-local
 * static binds on the first call only, and a failed binding is kept, so every later call returns
 * the failure value without trying again.
 */
#include "SystemCalls.h"

#include "SystemLibrary.h"

#include <vfw.h>
#include <wtsapi32.h>

namespace {

constexpr wchar_t kSessions[] = L"wtsapi32.dll";
constexpr wchar_t kCommonControls[] = L"comctl32.dll";
constexpr wchar_t kVideoForWindows[] = L"msvfw32.dll";

} // namespace

BOOL registerSessionNotification(HWND window, DWORD flags) noexcept {
    // Taking decltype of the system's own declaration gives the bound pointer that function's
    // exact signature, so arguments pass through unchanged.
    static const auto bound = boundSystemFunction<decltype(&::WTSRegisterSessionNotification)>(
        kSessions, "WTSRegisterSessionNotification");
    return bound ? bound(window, flags) : FALSE;
}

BOOL unregisterSessionNotification(HWND window) noexcept {
    static const auto bound = boundSystemFunction<decltype(&::WTSUnRegisterSessionNotification)>(
        kSessions, "WTSUnRegisterSessionNotification");
    return bound ? bound(window) : FALSE;
}

// Takes the structure by reference and passes its address, since InitCommonControlsEx expects a
// pointer.
BOOL initCommonControls(const INITCOMMONCONTROLSEX& controls) noexcept {
    static const auto bound = boundSystemFunction<decltype(&::InitCommonControlsEx)>(
        kCommonControls, "InitCommonControlsEx");
    return bound ? bound(&controls) : FALSE;
}

HWND createMediaWindow(HWND parent, HINSTANCE instance, DWORD style, const wchar_t* file) noexcept {
    static const auto bound =
        boundSystemFunction<decltype(&::MCIWndCreateW)>(kVideoForWindows, "MCIWndCreateW");
    return bound ? bound(parent, instance, style, file) : nullptr;
}

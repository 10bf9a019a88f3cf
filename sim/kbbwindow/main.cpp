// kbbwindow: a stand-in for the machine's keyboard-illumination program, as far as Dimmer sees
// it: a hidden top-level window of class "QTILKBBWNDCLS" named "QTILKBBWNDNAME" that receives
// the registered message "WND_MSG_KBB_SWITCH". Each such message is appended to a log, one
// line per message, the parameters in decimal:
//
//   WND_MSG_KBB_SWITCH wParam=0 lParam=0
//
//   kbbwindow [--name TEXT] [--log FILE]
//
// --name gives the window another name (a window of the class that must not count); the log
// defaults to "kbbwindow.log" beside the program. The window stays until it is closed
// (WM_CLOSE) or the program is ended. Exit code 0, or 1 when the window could not be made.
#include "../support/SimHelpers.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr wchar_t kWindowClass[] = L"QTILKBBWNDCLS";
constexpr wchar_t kWindowName[] = L"QTILKBBWNDNAME";
constexpr wchar_t kSwitchMessage[] = L"WND_MSG_KBB_SWITCH";
constexpr int kFailureExitCode = 1;

UINT switchMessage = 0;
std::wstring logPath;

std::wstring defaultLogPath() {
    return sim::besideModule(L"kbbwindow.log");
}

// One line per message, appended and closed at once, so that a reader sees whole lines.
void record(WPARAM wParam, LPARAM lParam) {
    char line[96];
    const int length =
        std::snprintf(line, sizeof line, "WND_MSG_KBB_SWITCH wParam=%lu lParam=%ld\r\n",
                      static_cast<unsigned long>(wParam), static_cast<long>(lParam));
    const UniqueFileHandle file(::CreateFileW(logPath.c_str(), FILE_APPEND_DATA,
                                              FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file && length > 0) {
        ::WriteFile(file.get(), line, static_cast<DWORD>(length), &written, nullptr);
    }
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == switchMessage) {
        record(wParam, lParam);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR, int) {
    std::wstring name = kWindowName;
    logPath = defaultLogPath();
    for (int i = 1; i + 1 < __argc; i += 2) {
        const std::wstring option = __wargv[i];
        if (option == L"--name") {
            name = __wargv[i + 1];
        } else if (option == L"--log") {
            logPath = __wargv[i + 1];
        }
    }

    switchMessage = ::RegisterWindowMessageW(kSwitchMessage);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (switchMessage == 0 || !::RegisterClassW(&windowClass)) {
        return kFailureExitCode;
    }
    // Top-level and never shown, as a tray program's message window would be.
    const HWND window = ::CreateWindowExW(0, kWindowClass, name.c_str(), WS_OVERLAPPEDWINDOW, 0, 0,
                                          0, 0, nullptr, nullptr, instance, nullptr);
    if (!window) {
        return kFailureExitCode;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    return 0;
}

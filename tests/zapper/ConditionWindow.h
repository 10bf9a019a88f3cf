// A hidden top-level window of a class of the test's own, for as long as the test wants it:
// what a window condition of a line finds, or no longer finds once the window is closed.
#pragma once

#include <windows.h>

class ConditionWindow {
public:
    explicit ConditionWindow(const wchar_t* className) : className_(className) {
        WNDCLASSW windowClass = {};
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className_;
        if (::RegisterClassW(&windowClass) != 0) {
            window_ = ::CreateWindowExW(0, className_, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr,
                                        nullptr, windowClass.hInstance, nullptr);
        }
    }
    ~ConditionWindow() { close(); }
    ConditionWindow(const ConditionWindow&) = delete;
    ConditionWindow& operator=(const ConditionWindow&) = delete;

    bool exists() const { return window_ != nullptr; }
    void close() {
        if (window_) {
            ::DestroyWindow(window_);
            window_ = nullptr;
        }
        ::UnregisterClassW(className_, ::GetModuleHandleW(nullptr));
    }

private:
    const wchar_t* className_;
    HWND window_ = nullptr;
};

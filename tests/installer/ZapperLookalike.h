// A window of Zapper's class and caption, shown by the test program on a thread of its own:
// what an installation finds when it looks for a running Zapper. It counts the WM_CLOSE
// messages it gets; it either goes on the first one, as Zapper's window does, or takes them
// and stays, as a window that only looks like Zapper's may.
#pragma once

#include "TestSupport.h"

#include <windows.h>

#include <atomic>
#include <thread>

class ZapperLookalike {
public:
    enum class OnClose { stays, goes };

    explicit ZapperLookalike(OnClose onClose) : onClose_(onClose) {
        thread_ = std::thread([this] { run(); });
        testing_support::waitUntil([this] { return ready_.load(); }, kReadyMs);
    }
    ~ZapperLookalike() {
        if (threadId_.load() != 0) {
            ::PostThreadMessageW(threadId_.load(), WM_QUIT, 0, 0);
        }
        thread_.join();
    }
    ZapperLookalike(const ZapperLookalike&) = delete;
    ZapperLookalike& operator=(const ZapperLookalike&) = delete;

    HWND window() const { return window_.load(); }
    int closeRequests() const { return closeRequests_.load(); }

private:
    static constexpr DWORD kReadyMs = 15000;

    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
        auto* self = reinterpret_cast<ZapperLookalike*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
        if (message == WM_CLOSE && self) {
            ++self->closeRequests_;
            if (self->onClose_ == OnClose::goes) {
                ::DestroyWindow(window);
            }
            return 0;
        }
        return ::CallWindowProcW(self ? self->original_ : ::DefWindowProcW, window, message, wParam,
                                 lParam);
    }

    void run() {
        MSG message;
        ::PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue
        const HWND window = ::CreateWindowExW(0, L"#32770", L"ZapperHost", WS_POPUP, 0, 0, 0, 0,
                                              nullptr, nullptr, nullptr, nullptr);
        if (window) {
            ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
            original_ = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(
                window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ZapperLookalike::procedure)));
            threadId_ = ::GetCurrentThreadId();
            window_ = window;
        }
        ready_ = true;
        if (!window) {
            return;
        }
        while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
            ::DispatchMessageW(&message);
        }
        if (::IsWindow(window)) {
            ::DestroyWindow(window);
        }
    }

    const OnClose onClose_;
    WNDPROC original_ = nullptr;
    std::atomic<int> closeRequests_{0};
    std::atomic<bool> ready_{false};
    std::atomic<HWND> window_{nullptr};
    std::atomic<DWORD> threadId_{0};
    std::thread thread_;
};

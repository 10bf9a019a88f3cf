/*
 * Listens to the remote control's raw input on a hidden window and explains each decoded report.
 * learnButtons creates the window, stores a Learner in its user data, publishes the window in
 * listeningWindow for stopLearning, and pumps messages. windowProcedure hands each WM_INPUT to the
 * Learner, which decodes it, classifies it with PressTracker and writes the event and its
 * explanation to the caller's output. The loop ends once the window is destroyed.
 */
#include "Learn.h"

#include "Explain.h"
#include "CheckText.h"
#include "LineMatch.h"
#include "LineText.h"
#include "RawReport.h"
#include "RemoteInput.h"
#include "ZapperWindow.h"

#include <atomic>
#include <optional>

namespace tablecheck {

namespace {

constexpr wchar_t kWindowClass[] = L"KestrelTablecheckLearn";
constexpr wchar_t kNotRunning[] =
    L"Zapper is not running: no button does anything now. Each press is explained as what "
    L"Zapper would run.\n";

// Read from other threads: a console control handler runs on a thread of its own, so the handle is
// atomic and is only posted to.
std::atomic<HWND> listeningWindow{nullptr};

// Returning TRUE claims Ctrl+C and Ctrl+Break, so the process is not ended and learnButtons
// returns normally; any other console event is passed on with FALSE.
BOOL WINAPI onConsoleControl(DWORD control) {
    if (control == CTRL_C_EVENT || control == CTRL_BREAK_EVENT) {
        stopLearning();
        return TRUE;
    }
    return FALSE;
}

// Lives on learnButtons' stack and keeps references to that call's arguments, so it must not
// outlive the call.
class Learner {
public:
    Learner(const Key& root, Source source, unsigned presses,
            const std::function<void(const std::wstring&)>& out)
        : root_(root), source_(source), pressLimit_(presses), out_(out), machine_(false) {}

    // One raw input: the event, then its explanation. False once the last press is told.
    bool input(HRAWINPUT handle) {
        RemoteInput read;
        const HRESULT result = readRemoteInput(handle, read);
        if (result == kRawInputUnreadable || result == kDeviceInfoUnreadable) {
            out_(L"\nan input that cannot be read (" + hex(static_cast<DWORD>(result), 8) +
                 L"): Zapper drops it too\n");
        }
        ButtonEvent event = {};
        int released = 0;
        // Input that cannot be read or decoded keeps the listening going and never counts toward
        // the press limit.
        if (result != S_OK ||
            decodeReport(read.kept, read.usagePage, read.usage, event, released) != S_OK) {
            return true;
        }
        // For a release, track replaces event with the press it ends, so the text and explanation
        // below name the pressed button.
        const ReportKind kind = presses_.track(event, released == 1);
        // Checked on every decoded report, so a start or stop of the other program during the
        // session is told once per change.
        const bool zapperRunning = findZapperWindow() != nullptr;
        if (zapperRunning != zapperRunning_) {
            zapperRunning_ = zapperRunning;
            out_(zapperRunning ? L"\nZapper is running now.\n" : kNotRunning);
        }
        const ButtonId id{event.usagePage, event.usage, event.buttonCode};
        // Stray releases and repeats are told briefly, never explained and never counted.
        switch (kind) {
        case ReportKind::strayRelease:
            out_(L"\nrelease on " + collectionName(event.usagePage, event.usage) +
                 L" without a press before it: Zapper ignores it\n");
            return true;
        case ReportKind::repeat:
            out_(L"\nrepeat " + buttonIdText(id) +
                 L"  (the same press again, with no release between: counted once; Zapper " +
                 (zapperRunning ? L"handles" : L"would handle") + L" it as the press above)\n");
            return true;
        case ReportKind::press:
        case ReportKind::release:
            break;
        }
        const bool release = kind == ReportKind::release;
        out_(L"\n" + std::wstring(release ? L"release " : L"press ") + buttonIdText(id) +
             L"  (usage page " + hex(event.usagePage) + L", usage " + hex(event.usage) +
             L", button code " + hex(event.buttonCode) + L", on " +
             collectionName(event.usagePage, event.usage) + L")\n" + L"from the device " +
             deviceIdText(read.deviceId) + L"\n");
        // A release is told after its press: whether the press left keys down. Both are
        // judged by the device that sent them.
        Explanation explained = explainButton(root_, source_, id, release, machine_, read.deviceId,
                                              release && lastPress_ ? &*lastPress_ : nullptr);
        out_(explanationText(explained));
        if (explained.outcome == ButtonOutcome::noLineHasButton && !release) {
            out_(std::wstring(kDraftNote) + L"\n" + draftLine(id) + L"\n");
        }
        if (release) {
            lastPress_.reset();
            return true;
        }
        lastPress_ = std::move(explained);
        // With a limit of 3, the third press makes ++pressed_ equal 3, so false is returned after
        // that press is explained and its release is never heard; a limit of 0 never ends.
        return pressLimit_ == 0 || ++pressed_ < pressLimit_;
    }

    // Says first whether Zapper runs beside the listening.
    void begin() {
        zapperRunning_ = findZapperWindow() != nullptr;
        if (!zapperRunning_) {
            out_(kNotRunning);
        }
    }

private:
    const Key& root_;
    Source source_;
    unsigned pressLimit_;
    const std::function<void(const std::wstring&)>& out_;
    ThisMachine machine_;
    PressTracker presses_;
    std::optional<Explanation> lastPress_; // the press whose release is still to come
    unsigned pressed_ = 0;
    bool zapperRunning_ = false;
};

} // namespace

// A release counts only when releaseOfLastPress accepts it against the last press. A press equal
// in report id, page, usage and code while still down is a repeat; any other press, even the same
// button after its release, becomes the last press, even while another button is down.
ReportKind PressTracker::track(ButtonEvent& event, bool released) {
    if (released) {
        if (!releaseOfLastPress(lastPress_, event)) {
            return ReportKind::strayRelease;
        }
        down_ = false;
        return ReportKind::release;
    }
    const bool same = event.reportId == lastPress_.reportId &&
                      event.usagePage == lastPress_.usagePage && event.usage == lastPress_.usage &&
                      event.buttonCode == lastPress_.buttonCode;
    if (down_ && same) {
        return ReportKind::repeat;
    }
    lastPress_ = event;
    down_ = true;
    return ReportKind::press;
}

namespace {

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Null until learnButtons stores the Learner, so messages that arrive during creation only get
    // the default handling.
    auto* learner = reinterpret_cast<Learner*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_INPUT:
        // WM_INPUT is still passed to DefWindowProcW after handling, as raw input requires.
        // Destroying the window leads to WM_DESTROY and the quit message that ends the loop.
        if (learner && !learner->input(reinterpret_cast<HRAWINPUT>(lParam))) {
            ::DestroyWindow(window);
        }
        return ::DefWindowProcW(window, message, wParam, lParam);
    case WM_CLOSE:
        ::DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

// Does not wait for the loop to end; with no listening window it does nothing.
void stopLearning() {
    const HWND window = listeningWindow.load();
    if (window) {
        ::PostMessageW(window, WM_CLOSE, 0, 0);
    }
}

bool learnButtons(const Key& root, Source source, unsigned presses,
                  const std::function<void(const std::wstring&)>& out, std::wstring& problem) {
    const HINSTANCE instance = ::GetModuleHandleW(nullptr);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        problem = L"the listening window's class cannot be registered";
        return false;
    }
    // Hidden: never shown, it takes no focus from the application in front.
    const HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                          nullptr, instance, nullptr);
    if (!window) {
        problem = L"the listening window cannot be created";
        return false;
    }
    Learner learner(root, source, presses, out);
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&learner));
    if (!registerRemoteCollections(window, 0)) {
        ::DestroyWindow(window);
        problem = L"the remote control's collections cannot be registered";
        return false;
    }
    // Published before the handler is installed, so a Ctrl+C always finds the window to close.
    listeningWindow.store(window);
    ::SetConsoleCtrlHandler(onConsoleControl, TRUE);
    learner.begin();
    out(L"Listening to the remote control: press its buttons" +
        (presses ? L" (" + std::to_wstring(presses) + L" presses)" : std::wstring()) +
        L"; Ctrl+C ends.\n");
    MSG message;
    // GetMessageW returns 0 on the quit message and -1 on failure; either one ends the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    ::SetConsoleCtrlHandler(onConsoleControl, FALSE);
    listeningWindow.store(nullptr);
    // The registrations end with the window; a window destroyed by the last press is gone.
    if (::IsWindow(window)) {
        ::DestroyWindow(window);
    }
    return true;
}

} // namespace tablecheck

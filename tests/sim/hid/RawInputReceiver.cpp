/*
 * Collects raw HID input on a thread of its own. The constructor starts run(), which creates a
 * hidden window, waits for the session to have a foreground window, registers the collections,
 * then publishes window_, registered_ and started_ under mutex_ and signals changed_; the
 * constructor blocks until that happens. Each WM_INPUT goes through windowProc to record, which
 * appends to inputs_ under the same mutex and signals changed_, waking waitForInputs. The
 * destructor posts WM_CLOSE, which leads to WM_DESTROY and WM_QUIT and ends run's message loop;
 * run then unregisters the collections and the window class before join returns.
 */
#include "RawInputReceiver.h"

#include "TestSupport.h"

#include <atomic>
#include <string>

namespace hidtest {

namespace {

constexpr DWORD kForegroundBoundMs = 10000;

} // namespace

RawInputReceiver::RawInputReceiver(std::vector<Collection> collections)
    : collections_(std::move(collections)) {
    // Started after collections_ is moved in, since run() reads it on the new thread.
    thread_ = std::thread([this] { run(); });
    std::unique_lock<std::mutex> lock(mutex_);
    // Blocks until run() has published its results, so registered() holds its final value as soon
    // as the constructor returns.
    changed_.wait(lock, [this] { return started_; });
}

RawInputReceiver::~RawInputReceiver() {
    // Without a window, run() has already returned and join alone is enough; otherwise the close
    // is posted to the queue of the thread that owns the window.
    if (window_) {
        ::PostMessageW(window_, WM_CLOSE, 0, 0);
    }
    thread_.join();
}

std::vector<RawHidInput> RawInputReceiver::inputs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Returns a copy taken under the lock, so callers get a snapshot while the thread keeps
    // appending.
    return inputs_;
}

void RawInputReceiver::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.clear();
}

bool RawInputReceiver::waitForInputs(size_t count, DWORD timeoutMs) const {
    std::unique_lock<std::mutex> lock(mutex_);
    // Counts every input since the last clear: the press-and-release test clears, waits for 1
    // after the press and for 2 after the release. Returns false if the count is still short when
    // the timeout runs out.
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [&] { return inputs_.size() >= count; });
}

void RawInputReceiver::record(HRAWINPUT handle) {
    UINT size = 0;
    ::GetRawInputData(handle, RID_INPUT, nullptr, &size, sizeof(RAWINPUTHEADER));
    std::vector<std::uint8_t> buffer(size);
    // The second call must fill exactly the size the first one reported; otherwise the input is
    // dropped.
    if (!size || ::GetRawInputData(handle, RID_INPUT, buffer.data(), &size,
                                   sizeof(RAWINPUTHEADER)) != size) {
        return;
    }
    const auto* raw = reinterpret_cast<const RAWINPUT*>(buffer.data());
    if (raw->header.dwType != RIM_TYPEHID) {
        return;
    }
    RawHidInput input;
    input.received = std::chrono::steady_clock::now();
    input.reportSize = raw->data.hid.dwSizeHid;
    input.reportCount = raw->data.hid.dwCount;
    const std::uint8_t* first = raw->data.hid.bRawData;
    // Only dwSizeHid bytes are kept, which is one report; reportCount shows whether more were
    // bundled.
    input.report.assign(first, first + input.reportSize);

    RID_DEVICE_INFO info = {};
    info.cbSize = sizeof info;
    UINT infoSize = sizeof info;
    // If the device info cannot be read, the usage and id fields keep the values RawHidInput gives
    // them.
    if (::GetRawInputDeviceInfoW(raw->header.hDevice, RIDI_DEVICEINFO, &info, &infoSize) !=
            static_cast<UINT>(-1) &&
        info.dwType == RIM_TYPEHID) {
        input.usagePage = info.hid.usUsagePage;
        input.usage = info.hid.usUsage;
        input.vendorId = info.hid.dwVendorId;
        input.productId = info.hid.dwProductId;
        input.versionNumber = info.hid.dwVersionNumber;
    }
    UINT nameLength = 0;
    // For RIDI_DEVICENAME the length is in characters; a call without a buffer returns 0 and sets
    // the length.
    if (::GetRawInputDeviceInfoW(raw->header.hDevice, RIDI_DEVICENAME, nullptr, &nameLength) == 0 &&
        nameLength) {
        std::wstring name(nameLength, L'\0');
        if (::GetRawInputDeviceInfoW(raw->header.hDevice, RIDI_DEVICENAME, name.data(),
                                     &nameLength) != static_cast<UINT>(-1)) {
            // Cut at the first NUL, since the reported length includes the terminator.
            input.devicePath = name.substr(0, name.find(L'\0'));
        }
    }
    std::lock_guard<std::mutex> lock(mutex_);
    inputs_.push_back(std::move(input));
    changed_.notify_all();
}

LRESULT CALLBACK RawInputReceiver::windowProc(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam) {
    // GWLP_USERDATA is set only after the window exists and the session has a foreground window,
    // so any WM_INPUT before that finds self null and is ignored.
    auto* self = reinterpret_cast<RawInputReceiver*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    switch (message) {
    case WM_INPUT:
        if (self) {
            self->record(reinterpret_cast<HRAWINPUT>(lParam));
        }
        break;
    case WM_CLOSE:
        ::DestroyWindow(window);
        // Returns here so DefWindowProcW does not handle WM_CLOSE a second time.
        return 0;
    case WM_DESTROY:
        ::PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

void RawInputReceiver::run() {
    static std::atomic<int> counter{0};
    // The static counter gives each receiver its own class name, so two receivers never register
    // the same class.
    const std::wstring className = L"HidTestReceiver" + std::to_wstring(counter++);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className.c_str();
    ::RegisterClassW(&windowClass);
    // Never shown, as Zapper's window.
    HWND window = ::CreateWindowExW(0, className.c_str(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0,
                                    nullptr, nullptr, windowClass.hInstance, nullptr);
    // Wine hands HID input only to a session whose foreground thread has a focus window, which
    // the session's desktop stand-in provides once it runs (it starts with the session, beside
    // the first tests): a report sent before that reaches nobody.
    const bool sessionHears = testing_support::waitUntil(
        [] { return ::GetForegroundWindow() != nullptr; }, kForegroundBoundMs);
    bool registered = false;
    if (window && sessionHears) {
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        std::vector<RAWINPUTDEVICE> devices;
        for (const Collection& collection : collections_) {
            // RIDEV_INPUTSINK delivers input to the window even when it is not in the foreground,
            // as it never is here.
            devices.push_back({collection.usagePage, collection.usage, RIDEV_INPUTSINK, window});
        }
        registered = ::RegisterRawInputDevices(devices.data(), static_cast<UINT>(devices.size()),
                                               sizeof(RAWINPUTDEVICE)) != FALSE;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        window_ = window;
        registered_ = registered;
        started_ = true;
    }
    changed_.notify_all();
    if (!window) {
        return;
    }
    MSG message;
    // GetMessageW returns 0 on the WM_QUIT posted by WM_DESTROY and -1 on error, and either ends
    // the loop.
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&message);
        ::DispatchMessageW(&message);
    }
    if (registered) {
        std::vector<RAWINPUTDEVICE> devices;
        for (const Collection& collection : collections_) {
            // RIDEV_REMOVE requires a null target window.
            devices.push_back({collection.usagePage, collection.usage, RIDEV_REMOVE, nullptr});
        }
        ::RegisterRawInputDevices(devices.data(), static_cast<UINT>(devices.size()),
                                  sizeof(RAWINPUTDEVICE));
    }
    ::UnregisterClassW(className.c_str(), windowClass.hInstance);
}

} // namespace hidtest

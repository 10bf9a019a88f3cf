// road_floor: the least a program can do on the two roads that end in a keystroke, the
// baseline that the road benchmark measures Zapper against in the same run.
//
//   road_floor
//   road_floor --shell PROGRAM
//   road_floor --search
//
// One hidden window of class "KestrelRoadFloor", registered like Zapper's for the remote
// control's three collections as an input sink and for the tile launcher's notification
// message. The benchmark runs it beside Zapper and gives each its own button, so the floor
// answers one button only, the consumer control's Pause (0xB1), which Zapper's benchmark
// table leaves alone: at once one SendInput of F15 down for its press and of F15 up for the
// release that follows. Every notification is answered with one SendInput of F16 down and
// up. Nothing is looked up or written anywhere. WM_CLOSE ends the program.
//
// With --shell it starts PROGRAM through the shell, as a launcher starts its application, and
// ends: the floor of a launcher's own road. With --search it looks for the HID launcher
// service's device as Tilehop must (DeviceSearch.h) and ends, with 1 when it found it.
#include "DeviceSearch.h"

#include <windows.h>
#include <shellapi.h>

namespace {

constexpr wchar_t kWindowClass[] = L"KestrelRoadFloor";
constexpr wchar_t kNotifyMessageName[] = L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13";
constexpr WORD kButtonKey = VK_F15;
constexpr WORD kNotifyKey = VK_F16;
constexpr BYTE kButton = 0xB1;
constexpr size_t kReportIdBytes = 1;
constexpr INT_PTR kShellSuccessAbove = 32;

struct Collection {
    USHORT usagePage;
    USHORT usage;
};
constexpr Collection kCollections[] = {{0xFFBC, 0x0088}, {0x000C, 0x0001}, {0xFF00, 0x0001}};

UINT notifyMessage = 0;
bool pressed = false;

INPUT keyInput(WORD key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INPUT) {
        // The first byte after the report id: the button's code, 0 in a release.
        BYTE data[sizeof(RAWINPUT) + 16] = {};
        UINT size = sizeof data;
        if (::GetRawInputData(reinterpret_cast<HRAWINPUT>(lParam), RID_INPUT, data, &size,
                              sizeof(RAWINPUTHEADER)) == static_cast<UINT>(-1)) {
            return 0;
        }
        const RAWINPUT* input = reinterpret_cast<const RAWINPUT*>(data);
        const BYTE code = input->data.hid.dwSizeHid > kReportIdBytes
                              ? input->data.hid.bRawData[kReportIdBytes]
                              : 0;
        if (code == kButton || (code == 0 && pressed)) {
            pressed = code == kButton;
            INPUT key = keyInput(kButtonKey, !pressed);
            ::SendInput(1, &key, sizeof key);
        }
        return 0;
    }
    if (message == notifyMessage && notifyMessage != 0) {
        INPUT inputs[] = {keyInput(kNotifyKey, false), keyInput(kNotifyKey, true)};
        ::SendInput(ARRAYSIZE(inputs), inputs, sizeof inputs[0]);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    if (argv && argc == 3 && ::lstrcmpW(argv[1], L"--shell") == 0) {
        const auto started = reinterpret_cast<INT_PTR>(
            ::ShellExecuteW(nullptr, nullptr, argv[2], L"", nullptr, SW_SHOWNORMAL));
        ::LocalFree(argv);
        return started > kShellSuccessAbove ? 0 : 1;
    }
    if (argv && argc == 2 && ::lstrcmpW(argv[1], L"--search") == 0) {
        ::LocalFree(argv);
        return timeDeviceSearch() >= 0 ? 1 : 0;
    }
    ::LocalFree(argv);
    notifyMessage = ::RegisterWindowMessageW(kNotifyMessageName);
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = kWindowClass;
    if (!::RegisterClassW(&windowClass)) {
        return 1;
    }
    const HWND window = ::CreateWindowExW(0, kWindowClass, L"", WS_POPUP, 0, 0, 0, 0, nullptr,
                                          nullptr, instance, nullptr);
    if (!window) {
        return 1;
    }
    RAWINPUTDEVICE devices[ARRAYSIZE(kCollections)] = {};
    for (size_t i = 0; i < ARRAYSIZE(kCollections); ++i) {
        devices[i] = {kCollections[i].usagePage, kCollections[i].usage, RIDEV_INPUTSINK, window};
    }
    if (!::RegisterRawInputDevices(devices, ARRAYSIZE(devices), sizeof devices[0])) {
        ::DestroyWindow(window);
        return 1;
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    return 0;
}

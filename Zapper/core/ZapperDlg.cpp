/*
 * Turns raw input from the remote control into button events and dispatches them, while tracking
 * which keys each device's hold lines still hold. OnInitDialog sets up the session id, the resume
 * event, session notifications, raw-input registration, the hardware library, the machine lookup
 * and the button table, in that order. Each report then passes through decodeRawInput,
 * prepareReport and acceptReport, then executeCommand, then finishReport. The last event, the
 * release flag and the current input device are shared between these steps and are cleared at the
 * end of each report. DestroyWindow undoes the setup before the object deletes itself in
 * PostNcDestroy.
 */
#include "ZapperDlg.h"

#include "BridgeCall.h"
#include "DebugLog.h"
#include "DebugOutput.h"
#include "MachineTable.h"
#include "RawReport.h"
#include "RemoteInput.h"
#include "SystemCalls.h"
#include "ZapperWindow.h"

#include <wtsapi32.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <vector>

// Zero until the application registers the tile launcher's message, which it does before the
// dialog is created.
UINT TileNotifyMessage = 0;

// The last route gives a pointer to a variable instead of a constant id, because that message id
// exists only once it is registered at run time.
const MessageRoute<CZapperDlg> CZapperDlg::messageRoutes_[] = {
    {WM_PAINT, nullptr, &CZapperDlg::OnPaint},
    {WM_QUERYDRAGICON, nullptr, &CZapperDlg::OnQueryDragIcon},
    {WM_COMMAND, nullptr, &CZapperDlg::OnCommand},
    {WM_CLOSE, nullptr, &CZapperDlg::OnClose},
    {WM_INPUT, nullptr, &CZapperDlg::OnWmInput},
    {WM_INPUT_DEVICE_CHANGE, nullptr, &CZapperDlg::OnInputDeviceChange},
    {WM_ENDSESSION, nullptr, &CZapperDlg::OnEndSession},
    {WM_POWERBROADCAST, nullptr, &CZapperDlg::OnPowerBroadcast},
    {WM_WTSSESSION_CHANGE, nullptr, &CZapperDlg::OnSessionChange},
    {kResumeMessage, nullptr, &CZapperDlg::OnResumeWakeup},
    {0, &TileNotifyMessage, &CZapperDlg::OnTileNotify},
};

// The same icon serves as both the big and small window icon, and as the minimized drawing and
// drag icon.
CZapperDlg::CZapperDlg() {
    icon_ = ::LoadIconW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(kMainIcon));
}

// Clears the table again here because InitInstance deletes the dialog directly when Create fails,
// so DestroyWindow never runs on that path.
CZapperDlg::~CZapperDlg() {
    clearButtonTable(buttonTable_);
}

bool CZapperDlg::routeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) {
    // Only OK and Cancel are routed to OnCommand, which swallows them. Every other command goes
    // back to the base dialog's handling.
    if (message == WM_COMMAND && LOWORD(wParam) != IDOK && LOWORD(wParam) != IDCANCEL) {
        return false;
    }
    return routeThrough(this, messageRoutes_, message, wParam, lParam, result);
}

BOOL CZapperDlg::OnInitDialog() {
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
    ::SendMessageW(m_hWnd, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));

    consoleSessionId_ = ::WTSGetActiveConsoleSessionId();
    // A manual-reset event that starts signalled.
    resumeEvent_.reset(::CreateEventW(nullptr, TRUE, TRUE, nullptr));
    sessionNotifications_ = registerSessionNotification(m_hWnd, NOTIFY_FOR_THIS_SESSION) != FALSE;

    // Without raw input the window has nothing to do, so it posts itself WM_CLOSE. Returning TRUE
    // still completes creation, and InitInstance then finds no window to hide.
    if (FAILED(registerRawInput())) {
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }

    (void)bridge_.load(); // a missing library only disables what needs it
    wchar_t machineTable[MAX_PATH];
    machineTablePath(machineTable);
    // machineListed is a global flag that HardCommand::stepBrightness reads to choose its
    // brightness route, so it must be set before any button runs.
    machineListed = identifyMachine(bridge_, machineTable).listed ? 1 : 0;

    if (FAILED(loadSettings())) {
        ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
        return TRUE;
    }
    // Mode 0 while the manager runs. DestroyWindow sets mode 1 again before the library is
    // unloaded.
    if (bridge_.SYSBRIDGE_SetSleepButtonMode) {
        callBridge(bridge_.SYSBRIDGE_SetSleepButtonMode, 0);
    }
    // A machine switched on by a remote-control button performs that button's action.
    (void)manageWakeupCode();
    return TRUE;
}

HRESULT CZapperDlg::loadSettings() {
    // close runs whether or not open succeeded. The table stays empty when either step fails.
    HRESULT result = settings_.open();
    if (SUCCEEDED(result)) {
        result = settings_.loadButtonTable(buttonTable_);
    }
    settings_.close();
    // The digest is stored as the property's pointer-sized value, not as a handle to anything.
    if (SUCCEEDED(result) && m_hWnd) {
        // For the table checker: the table read once here is what every button runs until
        // Zapper ends, whatever happens to the user's copy or the master meanwhile.
        ::SetPropW(m_hWnd, kLoadedTableProperty,
                   reinterpret_cast<HANDLE>(static_cast<std::uintptr_t>(settings_.tableDigest())));
    }
    return result;
}

HRESULT CZapperDlg::registerRawInput() {
    // Device notifications tell when a collection's device goes away in the middle of a hold.
    if (!registerRemoteCollections(m_hWnd, RIDEV_DEVNOTIFY)) {
        LOG_ERROR_CODE(kRawInputRegistrationFailed);
        return kRawInputRegistrationFailed;
    }
    return S_OK;
}

HRESULT CZapperDlg::decodeRawInput(HRAWINPUT input, ButtonEvent& event) {
    RemoteInput read;
    const HRESULT result = readRemoteInput(input, read);
    // The device is kept even when reading fails, so that finishReport and the held-key
    // bookkeeping still know the report's source. Its ids are kept only for a fully read input.
    inputDevice_ = read.device;
    inputDeviceId_.reset();
    if (result == S_OK) {
        inputDeviceId_ = read.deviceId;
    }
    if (result == kRawInputUnreadable) {
        LOG_ERROR_CODE(kRawInputUnreadable);
    }
    if (result != S_OK) {
        return result;
    }
    return decodeReport(read.kept, read.usagePage, read.usage, event, released_);
}

HRESULT CZapperDlg::decodeInput(const std::uint8_t* data, size_t size, std::uint32_t usagePage,
                                std::uint32_t usage, ButtonEvent& event) {
    std::uint8_t kept[kKeptRawInputBytes];
    keepRawInput(data, size, kept);
    return decodeReport(kept, usagePage, usage, event, released_);
}

LRESULT CZapperDlg::OnWmInput(WPARAM, LPARAM lParam) {
    LOG_SCOPE(L"CZapperDlg::OnWmInput");
    ButtonEvent event = {};
    const HRESULT decoded = decodeRawInput(reinterpret_cast<HRAWINPUT>(lParam), event);
    // These are copied before prepareReport because it assigns both members again from its own
    // arguments.
    const HANDLE device = inputDevice_;
    const std::optional<DeviceId> deviceId = inputDeviceId_;
    if (prepareReport(decoded, event, device, deviceId)) {
        LOG_INF(L"execute  Command starts");
        (void)executeCommand(event);
    }
    // Runs for every report, decoded or not, so the release flag and device are cleared before the
    // next one.
    finishReport(decoded, device);
    return 0;
}

LRESULT CZapperDlg::OnInputDeviceChange(WPARAM wParam, LPARAM lParam) {
    if (wParam == GIDC_REMOVAL) {
        const HANDLE device = reinterpret_cast<HANDLE>(lParam);
        // The press is forgotten before the keys go up, so no later report of that handle counts
        // as continuing the hold.
        heldKeys_.forgetPress(device);
        releaseHeldKeysOf(device, L"device removed");
    }
    return 0;
}

LRESULT CZapperDlg::OnEndSession(WPARAM wParam, LPARAM) {
    // Nonzero wParam means the session really ends; zero means the end was cancelled and keys stay
    // held.
    if (wParam) {
        releaseHeldKeys(L"session ends");
    }
    return 0;
}

bool CZapperDlg::prepareReport(HRESULT decoded, ButtonEvent& event, HANDLE device,
                               const std::optional<DeviceId>& deviceId) {
    inputDevice_ = device;
    inputDeviceId_ = deviceId;
    // Refused releases are retried on every report, even one that fails to decode.
    retryRefusedReleases(L"next report");
    // A report of a collection replaces what it reported before: a press of another button
    // means the one before is up, and with it the keys its hold line pressed.
    if (decoded == S_OK && released_ == 0 && heldKeys_.pressReplacesHeld(device, event)) {
        releaseHeldKeysOf(device, L"another button pressed");
    }
    return acceptReport(decoded, event);
}

void CZapperDlg::finishReport(HRESULT decoded, HANDLE device) {
    // released_ is 1 only for a release report. Example: a press leaves it 0, so its keys stay
    // down until this release or a replacing press arrives.
    if (decoded == S_OK && released_ == 1) {
        // Whatever the release ran (the hold line's key-ups, no line at all because its
        // condition no longer holds, a line of a later press), the device's button is up.
        heldKeys_.forgetPress(device);
        releaseHeldKeysOf(device, L"button released");
    }
    // The flag is reset per report, so a release never carries over to the next input.
    released_ = 0;
    inputDevice_ = nullptr;
    inputDeviceId_.reset();
}

void CZapperDlg::logRelease(const HeldKeys::Release& release, const wchar_t* why) {
    if (release.sent != 0) {
        LOG_INF(L"released %u held keys: %s", static_cast<unsigned>(release.sent), why);
    }
    if (release.kept != 0) {
        LOG_ERR(L"could not release %u held keys: %s: kept to try again",
                static_cast<unsigned>(release.kept), why);
    }
}

void CZapperDlg::releaseHeldKeys(const wchar_t* why) {
    logRelease(heldKeys_.releaseAll(), why);
}

void CZapperDlg::releaseHeldKeysOf(HANDLE device, const wchar_t* why) {
    logRelease(heldKeys_.releaseDevice(device), why);
}

void CZapperDlg::retryRefusedReleases(const wchar_t* why) {
    logRelease(heldKeys_.releaseRefused(), why);
}

bool CZapperDlg::acceptReport(HRESULT decoded, ButtonEvent& event) {
    // An undecodable report is dropped before any bookkeeping, leaving lastEvent_ as it was.
    if (decoded != S_OK) {
        return false;
    }
    if (released_ == 1) {
        // A release stands for the last press of the same collection and report id.
        if (!releaseOfLastPress(lastEvent_, event)) {
            return false;
        }
    } else {
        // Only presses update lastEvent_, so each release is compared with the press it ends.
        lastEvent_ = event;
    }
    // The 3D toggle happens on the press only, and the report is still accepted and dispatched
    // afterwards.
    if (isCollection(event.usagePage, event.usage, kVendorButtons) &&
        event.buttonCode == k3DButton && released_ == 0) {
        const bool toggled =
            bridge_.SYSBRIDGE_Change3DState && callBridge(bridge_.SYSBRIDGE_Change3DState);
        writeDebugOutput(toggled ? L"SYSBRIDGE_Change3DState Success!"
                                 : L"SYSBRIDGE_Change3DState Error!");
    }
    return true;
}

LRESULT CZapperDlg::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT paint;
    const HDC dc = ::BeginPaint(m_hWnd, &paint);
    if (::IsIconic(m_hWnd)) {
        ::SendMessageW(m_hWnd, WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc), 0);
        RECT client;
        ::GetClientRect(m_hWnd, &client);
        // Centres the icon, rounding up. Example: a client 100 wide with a 32-wide icon gives (100
        // - 32 + 1) / 2 = 34.
        const int x = (client.right - client.left - ::GetSystemMetrics(SM_CXICON) + 1) / 2;
        const int y = (client.bottom - client.top - ::GetSystemMetrics(SM_CYICON) + 1) / 2;
        ::DrawIcon(dc, x, y, icon_);
    }
    ::EndPaint(m_hWnd, &paint);
    return 0;
}

LRESULT CZapperDlg::OnQueryDragIcon(WPARAM, LPARAM) {
    return reinterpret_cast<LRESULT>(icon_);
}

// OK and Cancel do nothing, so Enter and Escape never close the window.
LRESULT CZapperDlg::OnCommand(WPARAM, LPARAM) {
    return 0;
}

LRESULT CZapperDlg::OnClose(WPARAM, LPARAM) {
    DestroyWindow();
    return 0;
}

BOOL CZapperDlg::DestroyWindow() {
    // Keys go up first, while the window and state are intact. The sleep mode is restored before
    // unload, because the function pointer comes from the library.
    releaseHeldKeys(L"Zapper ends");
    if (bridge_.SYSBRIDGE_SetSleepButtonMode) {
        callBridge(bridge_.SYSBRIDGE_SetSleepButtonMode, 1);
    }
    bridge_.unload();
    if (sessionNotifications_) {
        unregisterSessionNotification(m_hWnd);
        sessionNotifications_ = false;
    }
    resumeEvent_.reset();
    clearButtonTable(buttonTable_);
    ::RemovePropW(m_hWnd, kLoadedTableProperty);
    return ModelessDialog::DestroyWindow();
}

void CZapperDlg::PostNcDestroy() {
    // The dialog owns itself once created. This runs after the last window message, so nothing may
    // touch the object afterwards.
    delete this;
}

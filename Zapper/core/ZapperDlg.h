// Zapper's only window: a hidden modeless dialog that receives the remote control's raw
// input, power, session and notification messages, and owns the button table, the settings
// store and the hardware library.
#pragma once

#include "AppFramework.h"
#include "CmdSetting.h"
#include "DeviceId.h"
#include "HeldKeys.h"
#include "LineMatch.h"
#include "Model.h"
#include "SysBridgeHelper.h"
#include "UniqueHandle.h"

#include <cstdint>
#include <optional>

// The id of the tile launcher's registered notification message, set before the main
// window is created.
extern UINT TileNotifyMessage;
constexpr wchar_t kTileNotifyMessageName[] = L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13";

// The message the window posts itself after a resume.
constexpr UINT kResumeMessage = WM_APP + 0x483;

constexpr UINT kMainDialogTemplate = 102;
constexpr int kMainIcon = 128;

// Result codes of the window and the dispatcher (the walk's own are in LineMatch.h).
constexpr HRESULT kRawInputRegistrationFailed = static_cast<HRESULT>(0x8000FF01);
constexpr HRESULT kCommandFailed = 0x4000FF05;
constexpr HRESULT kEmptyRecordSlot = static_cast<HRESULT>(0x8000FF03);
constexpr HRESULT kCommandNotAllocated = static_cast<HRESULT>(0x8000FF04);

class CZapperDlg : public ModelessDialog {
public:
    CZapperDlg();
    ~CZapperDlg() override;

    BOOL DestroyWindow() override;

    // Dispatch of one button event: the first matching line runs its records as a queue.
    [[nodiscard]] HRESULT executeCommand(ButtonEvent event);
    [[nodiscard]] HRESULT getMatchedButtonInfo(const ButtonEvent& event, ButtonInfo*& matched);
    [[nodiscard]] int matchingCondition(CmdInfo* cmdInfo);
    [[nodiscard]] static int isRepeatButton(CmdInfo* cmdInfo);
    [[nodiscard]] HRESULT execCmdInfoList(const std::vector<std::unique_ptr<CmdInfo>>& records);
    [[nodiscard]] static HRESULT execCmdQ(const std::vector<std::unique_ptr<Command>>& queue);

    // Raw input: registration, decoding, and the handler with its press/release bookkeeping.
    [[nodiscard]] HRESULT registerRawInput();
    [[nodiscard]] HRESULT decodeRawInput(HRAWINPUT input, ButtonEvent& event);
    // The decoding of a raw input's bytes from the collection (usagePage, usage).
    [[nodiscard]] HRESULT decodeInput(const std::uint8_t* data, size_t size,
                                      std::uint32_t usagePage, std::uint32_t usage,
                                      ButtonEvent& event);
    LRESULT OnWmInput(WPARAM wParam, LPARAM lParam);
    // The handler around the dispatch of a report of `device` (whose ids are `deviceId`, for
    // the device condition) once it is decoded (or could not be), `released` set for a
    // release. Before: the held keys a press replaces go up, then acceptReport's bookkeeping,
    // whose answer it returns. After: what the device still holds goes up once a release was
    // handled, and the report's state, its device's ids included, is cleared.
    [[nodiscard]] bool prepareReport(HRESULT decoded, ButtonEvent& event, HANDLE device,
                                     const std::optional<DeviceId>& deviceId = std::nullopt);
    void finishReport(HRESULT decoded, HANDLE device);
    // The handler's bookkeeping once a report is decoded (or could not be): false drops the
    // report; true leaves in `event` what is to be dispatched, with `released` set for a
    // release, after the 3D button's toggle.
    [[nodiscard]] bool acceptReport(HRESULT decoded, ButtonEvent& event);

    // Wake-up codes, power and session events, tile-launcher notifications.
    LRESULT OnPowerBroadcast(WPARAM wParam, LPARAM lParam);
    LRESULT OnSessionChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnResumeWakeup(WPARAM wParam, LPARAM lParam);
    LRESULT OnTileNotify(WPARAM wParam, LPARAM lParam);
    LRESULT OnInputDeviceChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnEndSession(WPARAM wParam, LPARAM lParam);
    // Dispatch of an event that no device reported (a wake-up code, a notification): no
    // release report follows it, so the keys its hold lines pressed go up when it ends.
    [[nodiscard]] HRESULT dispatchSynthesized(const ButtonEvent& event);
    [[nodiscard]] int manageWakeupCode();
    [[nodiscard]] int manageWakeupCodeForTVandREC();
    [[nodiscard]] HRESULT getDelayTimeAfterResumeFromReg(WORD code);

    [[nodiscard]] HRESULT loadSettings();

    // State shared with the rest of the manager.
    ButtonTable& buttonTable() { return buttonTable_; }
    SysBridgeHelper& bridge() { return bridge_; }
    int released() const { return released_; }
    void setReleased(int released) { released_ = released; }
    const ButtonEvent& lastEvent() const { return lastEvent_; }
    HANDLE resumeEvent() const { return resumeEvent_.get(); }
    int sessionLocked() const { return sessionLocked_; }
    HeldKeys& heldKeys() { return heldKeys_; }
    // Releases every key a hold line still holds, those `device` pressed, or those whose
    // release the platform refused before; `why` goes into the log. Keys the platform refuses
    // to release are kept and released again at the unlock or at the next event.
    void releaseHeldKeys(const wchar_t* why);
    void releaseHeldKeysOf(HANDLE device, const wchar_t* why);
    void retryRefusedReleases(const wchar_t* why);

protected:
    BOOL OnInitDialog() override;
    void PostNcDestroy() override;
    bool routeMessage(UINT message, WPARAM wParam, LPARAM lParam, LRESULT& result) override;

private:
    LRESULT OnPaint(WPARAM wParam, LPARAM lParam);
    LRESULT OnQueryDragIcon(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommand(WPARAM wParam, LPARAM lParam);
    LRESULT OnClose(WPARAM wParam, LPARAM lParam);
    // Polls the firmware for the wake-up code: false when no code could be read.
    [[nodiscard]] bool pollWakeupCode(WORD& code);
    static void logRelease(const HeldKeys::Release& release, const wchar_t* why);

    static const MessageRoute<CZapperDlg> messageRoutes_[];

    HICON icon_ = nullptr;
    DWORD consoleSessionId_ = 0xFFFFFFFF;
    ButtonTable buttonTable_;
    CmdSetting settings_;
    SysBridgeHelper bridge_;
    int sessionLocked_ = 0;
    int wakeBusy_ = 0;
    UniqueHandle resumeEvent_;
    int released_ = 0;
    ButtonEvent lastEvent_ = {};
    // The device of the raw input being handled, null for events of other origins, and its
    // ids, read with the input.
    HANDLE inputDevice_ = nullptr;
    std::optional<DeviceId> inputDeviceId_;
    HeldKeys heldKeys_;
    bool sessionNotifications_ = false;
};

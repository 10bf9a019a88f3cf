#include "OtherCommand.h"

#include "DebugOutput.h"
#include "SystemCalls.h"

#include <vfw.h>

namespace {
// No error dialogs, mode notifications, every control shown and no play bar; the window never
// shows, since its owner is hidden.
constexpr DWORD kMediaWindowStyle = WS_CHILD | WS_DISABLED | WS_CAPTION | MCIWNDF_NOERRORDLG |
                                    MCIWNDF_NOTIFYMODE | MCIWNDF_SHOWALL | MCIWNDF_NOPLAYBAR;
static_assert(kMediaWindowStyle == 0x48C04172, "the media-control window's style");
} // namespace

HRESULT OtherCommand::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    cmdInfo_ = cmdInfo;
    return S_OK;
}

int OtherCommand::execute() {
    if (!cmdInfo_) {
        return 0;
    }
    if (cmdInfo_->dwCmdType == kEjectDisc) {
        (void)ejectDisc(owner_);
    }
    return 1;
}

HRESULT OtherCommand::ejectDisc(HWND owner) {
    // The media-control window talks to the drive, which may block.
    handDebugOutputOver();
    const HWND media =
        createMediaWindow(owner, ::GetModuleHandleW(nullptr), kMediaWindowStyle, nullptr);
    if (!media) {
        return kMediaWindowNotCreated;
    }
    ::SendMessageW(media, MCIWNDM_OPENW, 0, reinterpret_cast<LPARAM>(L"cdaudio"));
    if (::SendMessageW(media, MCIWNDM_CAN_EJECT, 0, 0) != 0) {
        ::SendMessageW(media, MCIWNDM_EJECT, 0, 0);
    }
    ::SendMessageW(media, WM_CLOSE, 0, 0);
    return S_OK;
}

// Dimmer: switches the keyboard illumination on when it is off and off when it is on. When the
// keyboard-illumination program runs, Dimmer hands it the switch by a registered window
// message; otherwise it toggles the setting itself through the platform driver. Exit code 1
// when the driver accepted the begin request (the toggle was attempted), 0 otherwise. No
// arguments, no window, no debug log.
#pragma once

#include "PlatformRequest.h"

#include <windows.h>

#include <cstdint>

namespace dimmer {

inline constexpr wchar_t kProgramWindowClass[] = L"QTILKBBWNDCLS";
inline constexpr wchar_t kProgramWindowName[] = L"QTILKBBWNDNAME";
inline constexpr wchar_t kSwitchMessage[] = L"WND_MSG_KBB_SWITCH";

using platformdriver::kDevicePath;
using platformdriver::kFunctionBegin;
using platformdriver::kFunctionEnd;
using platformdriver::kFunctionRead;
using platformdriver::kFunctionWrite;
using platformdriver::kRequestCode;
using platformdriver::RequestBlock;
inline constexpr std::uint32_t kItemIllumination = 0x014E;

// The status of a call that failed or returned a block of another size.
inline constexpr std::uint32_t kFailedCallStatus = 0x44;
// A begin status whose high byte is this proceeds, as status 0 does.
inline constexpr std::uint32_t kBeginProceedHighByte = 0x81;

inline constexpr int kExitToggleAttempted = 1;
inline constexpr int kExitNothingToggled = 0;

// One call's outcome: the status (the low 16 bits of answer word 0, kFailedCallStatus for a
// failed call) and the answer. A failed call's answer is all zeros: nothing of it is trusted,
// so a failed read reads as setting 0.
struct CallResult {
    std::uint32_t status = kFailedCallStatus;
    RequestBlock answer = {};
};

[[nodiscard]] RequestBlock makeRequest(std::uint32_t function, std::uint32_t item,
                                       std::uint32_t value) noexcept;

// A call failed when DeviceIoControl failed or returned other than the 24 bytes of a block.
[[nodiscard]] CallResult callResult(bool callSucceeded, DWORD bytesReturned,
                                    const RequestBlock& answer) noexcept;

// The toggle goes on after a begin status of 0 or one whose high byte is 0x81.
[[nodiscard]] bool beginAccepted(std::uint32_t status) noexcept;

// A read failed when the high 16 bits of its answer word 0 are set; then nothing is written.
[[nodiscard]] bool readFailed(const RequestBlock& readAnswer) noexcept;

// The setting to write: 1 when the read setting (answer word 2) was 0, otherwise 0.
[[nodiscard]] std::uint32_t toggledSetting(const RequestBlock& readAnswer) noexcept;

// The whole run: hands over to the illumination program or toggles through the driver, and
// gives the exit code.
[[nodiscard]] int switchIllumination() noexcept;

} // namespace dimmer

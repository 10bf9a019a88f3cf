// The remote control's raw input as Zapper receives it, for Zapper's window and for anything
// that listens beside it: the registration of a window for the three collections, and the
// read of one input up to the bytes the decoding keeps.
#pragma once

#include "DeviceId.h"
#include "RawReport.h"

#include <windows.h>

#include <cstdint>

// Registers `window` for kRegisteredCollections in one call, each with RIDEV_INPUTSINK (reports
// arrive although the window is never in front) and `moreFlags`. False when refused.
[[nodiscard]] bool registerRemoteCollections(HWND window, DWORD moreFlags);

// One raw input as read: the device that sent it, its ids, its collection, and the kept bytes.
// The ids come with the device information that names the collection, so knowing them costs
// no request of its own.
struct RemoteInput {
    HANDLE device = nullptr;
    DeviceId deviceId;
    std::uint32_t usagePage = 0;
    std::uint32_t usage = 0;
    std::uint8_t kept[kKeptRawInputBytes] = {};
};

// Reads one raw input: S_OK; kRawInputUnreadable when it cannot be read; kDeviceInfoUnreadable
// when its device's information cannot; kOtherCollection for a device that is no HID
// collection. `input.device` is set once the input is read, the rest with S_OK.
[[nodiscard]] HRESULT readRemoteInput(HRAWINPUT handle, RemoteInput& input);

// A device as a table line names it: the vendor and product ids of the HID device that sent
// a report, written in ConditionParam as "VID_xxxx&PID_yyyy". The device condition reads it;
// the table checker shows it and names the device of each press it hears.
#pragma once

#include "Model.h"

#include <string>
#include <string_view>

struct DeviceId {
    DWORD vendorId = 0;
    DWORD productId = 0;

    bool operator==(const DeviceId& other) const {
        return vendorId == other.vendorId && productId == other.productId;
    }
    bool operator!=(const DeviceId& other) const { return !(*this == other); }
};

// Reads "VID_xxxx&PID_yyyy": four hexadecimal digits each, letter case ignored throughout, no
// blanks. False for any other text.
[[nodiscard]] bool readDeviceId(std::wstring_view text, DeviceId& id) noexcept;

// "VID_4B45&PID_5243": the form readDeviceId reads, in capitals.
std::wstring deviceIdText(const DeviceId& id);

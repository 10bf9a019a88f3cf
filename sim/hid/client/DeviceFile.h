// A device file: the text that describes a simulated HID device to add (hidsim-install add).
//
//     # comments, and blank lines
//     name = ms-mce-receiver        letters, digits and '-'
//     vid = 045E                    4 hex digits
//     pid = 006D
//     version = 0100                optional, 0100 when missing
//     descriptor = 06 BC FF 09 88   hex bytes separated by blanks, one top-level collection;
//     descriptor = A1 01 ...        several descriptor lines join in order
#pragma once

#include "KestrelHidSim.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hidsim {

struct DeviceFile {
    std::wstring name;
    unsigned nameLine = 0; // where the file gives it
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t versionNumber = KHS_VERSION_NUMBER;
    std::vector<std::uint8_t> descriptor;
    khs_descriptor_facts facts = {}; // what the descriptor says
};

struct DeviceFileReading {
    std::optional<DeviceFile> device; // set when the file is good
    unsigned line = 0;                // the line at fault; 0 when the file as a whole is
    std::wstring error;
};

// Reads a device file's text (UTF-8, an optional byte order mark first).
DeviceFileReading readDeviceFile(std::string_view text);

// Letters, digits and '-', 1 to KHS_MAX_NAME_LENGTH of them.
bool isDeviceName(std::wstring_view name);

// The built-in devices' names (and "other"), which an added device cannot take; case ignored.
bool isBuiltinName(std::wstring_view name);

// Whether two device names are the same, case ignored.
bool sameDeviceName(std::wstring_view a, std::wstring_view b);

} // namespace hidsim

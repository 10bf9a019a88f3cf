// Turns the kept bytes of one raw input into a button event: plain logic over the bytes.
#pragma once

#include "Model.h"

#include <cstdint>

// The first 40 bytes of a raw input are kept: the 16-byte header, the HID part's report
// size and count, and the first 16 bytes of the first report.
constexpr size_t kKeptRawInputBytes = 40;
constexpr size_t kReportSizeOffset = 16;
constexpr size_t kFirstReportOffset = 24;

// The remote control's three HID collections that Zapper registers for, and the button on
// the third that toggles the 3D state.
struct HidCollection {
    std::uint16_t usagePage;
    std::uint16_t usage;
};
constexpr HidCollection kVendorRemote{0xFFBC, 0x0088};
constexpr HidCollection kConsumerControl{0x000C, 0x0001};
constexpr HidCollection kVendorButtons{0xFF00, 0x0001};
constexpr std::uint32_t k3DButton = 0x90;
// The three in the order Zapper registers them; anything that listens to the remote control
// beside Zapper registers these.
constexpr HidCollection kRegisteredCollections[] = {kVendorRemote, kConsumerControl,
                                                    kVendorButtons};

// Whether (usagePage, usage) is the collection.
constexpr bool isCollection(std::uint32_t usagePage, std::uint32_t usage,
                            const HidCollection& collection) {
    return usagePage == collection.usagePage && usage == collection.usage;
}

// The largest button code a report of the collection carries: the third collection's code is
// one byte of its report, the others' two (see decodeReport).
constexpr std::uint32_t largestButtonCode(const HidCollection& collection) {
    return isCollection(collection.usagePage, collection.usage, kVendorButtons) ? 0xFFu : 0xFFFFu;
}

constexpr HRESULT kRawInputUnreadable = static_cast<HRESULT>(0x8000FF02);
constexpr HRESULT kOtherCollection = 0x4000FF02;
constexpr HRESULT kDeviceInfoUnreadable = 0x4000FF03;

// Keeps the first 40 bytes of a raw input of `size` bytes; what a short input lacks reads as 0.
void keepRawInput(const std::uint8_t* data, size_t size, std::uint8_t (&kept)[kKeptRawInputBytes]);

// Fills `event` from the report for the collection (usagePage, usage); `released` becomes
// 1 for a release report. kOtherCollection for a collection that is not handled. A byte past
// the report's end (its size as the HID part gives it) reads as 0: a 2-byte report's byte 2
// is no part of it.
[[nodiscard]] HRESULT decodeReport(const std::uint8_t (&kept)[kKeptRawInputBytes],
                                   std::uint32_t usagePage, std::uint32_t usage, ButtonEvent& event,
                                   int& released);

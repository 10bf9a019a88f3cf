// A raw input of any size and content, kept and decoded for each collection the remote
// control has, and for any other.
#include "FuzzInput.h"
#include "RawReport.h"

#include <cstring>

// Draws a two-byte page, low byte first, and a one-byte usage from the input, and keeps the rest
// as the raw input; every expected value below comes from the kept copy, not from the raw bytes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint32_t otherPage = input.byte() | (input.byte() << 8);
    const std::uint32_t otherUsage = input.byte();
    std::size_t count = 0;
    const std::uint8_t* raw = input.rest(count);

    std::uint8_t kept[kKeptRawInputBytes];
    // Filling with 0xA5 first shows any byte keepRawInput leaves unwritten, since the check below
    // needs a zero there.
    std::memset(kept, 0xA5, sizeof kept);
    // An empty input is passed as a null pointer with count 0.
    keepRawInput(count ? raw : nullptr, count, kept);
    for (std::size_t i = 0; i < kKeptRawInputBytes; ++i) {
        FUZZ_CHECK(kept[i] == (i < count ? raw[i] : 0)); // what a short input lacks reads as 0
    }

    const HidCollection collections[] = {
        kVendorRemote,
        kConsumerControl,
        kVendorButtons,
        {static_cast<std::uint16_t>(otherPage), static_cast<std::uint16_t>(otherUsage)}};
    // A byte past the report's size, as the HID part gives it, reads as 0.
    std::uint32_t reportSize = 0;
    std::memcpy(&reportSize, kept + kReportSizeOffset, sizeof reportSize);
    std::uint8_t report[kKeptRawInputBytes - kFirstReportOffset] = {};
    // With reportSize 3, only report[0..2] are copied and the rest stay 0, so a code read past the
    // size must decode as 0.
    for (std::size_t i = 0; i < sizeof report && i < reportSize; ++i) {
        report[i] = kept[kFirstReportOffset + i];
    }
    for (const HidCollection& collection : collections) {
        ButtonEvent event = {};
        int released = -1;
        const HRESULT result =
            decodeReport(kept, collection.usagePage, collection.usage, event, released);
        FUZZ_CHECK(event.reportId == report[0]);
        FUZZ_CHECK(event.usagePage == collection.usagePage && event.usage == collection.usage);
        // The fourth collection may equal a named one, so the case is chosen by its fields, not by
        // its place in the array.
        if (isCollection(collection.usagePage, collection.usage, kVendorButtons)) {
            FUZZ_CHECK(result == S_OK && event.buttonCode == report[5]);
        } else if (isCollection(collection.usagePage, collection.usage, kVendorRemote) ||
                   isCollection(collection.usagePage, collection.usage, kConsumerControl)) {
            // Low byte first: report[1] 0x34 and report[2] 0x12 give 0x1234.
            FUZZ_CHECK(result == S_OK && event.buttonCode == report[1] + 256u * report[2]);
        } else {
            // A collection the decoder does not know leaves released at -1 and skips the shared
            // checks.
            FUZZ_CHECK(result == kOtherCollection && released == -1);
            continue;
        }
        FUZZ_CHECK(event.buttonCode <= 0xFFFF);
        FUZZ_CHECK(released == (event.buttonCode == 0 ? 1 : 0));
    }
    return 0;
}

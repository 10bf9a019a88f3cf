/*
 * Copies the start of a raw input into a fixed, zero-filled buffer and reads a button event from
 * the first report's bytes, which reportByte bounds by the report size stored in the kept part.
 */
#include "RawReport.h"

#include <algorithm>
#include <cstring>

void keepRawInput(const std::uint8_t* data, size_t size, std::uint8_t (&kept)[kKeptRawInputBytes]) {
    // Zero-filling first makes the bytes past a short input read as 0, and all of them when data
    // is null.
    std::memset(kept, 0, sizeof kept);
    if (data) {
        std::memcpy(kept, data, std::min(size, sizeof kept));
    }
}

namespace {

// Byte `index` of the first report; 0 past its end.
std::uint8_t reportByte(const std::uint8_t (&kept)[kKeptRawInputBytes], size_t index) {
    std::uint32_t reportSize = 0;
    std::memcpy(&reportSize, kept + kReportSizeOffset, sizeof reportSize);
    return index < reportSize && kFirstReportOffset + index < kKeptRawInputBytes
               ? kept[kFirstReportOffset + index]
               : 0;
}

} // namespace

HRESULT decodeReport(const std::uint8_t (&kept)[kKeptRawInputBytes], std::uint32_t usagePage,
                     std::uint32_t usage, ButtonEvent& event, int& released) {
    event.reportId = reportByte(kept, 0);
    event.usagePage = usagePage;
    event.usage = usage;
    if (isCollection(usagePage, usage, kVendorRemote) ||
        isCollection(usagePage, usage, kConsumerControl)) {
        const std::uint8_t low = reportByte(kept, 1);
        const std::uint8_t high = reportByte(kept, 2);
        // The code is little-endian, so low 0x0D and high 0x02 give 0x020D; both 0 mark the
        // release.
        event.buttonCode = low + 256u * high;
        released = low == 0 && high == 0 ? 1 : 0;
        return S_OK;
    }
    if (isCollection(usagePage, usage, kVendorButtons)) {
        // This needs a report of at least 6 bytes; a shorter one reads 0 here and so counts as a
        // release.
        const std::uint8_t code = reportByte(kept, 5);
        event.buttonCode = code;
        released = code == 0 ? 1 : 0;
        return S_OK;
    }
    return kOtherCollection;
}

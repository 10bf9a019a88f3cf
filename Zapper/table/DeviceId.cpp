/*
 * Reads and writes the "VID_xxxx&PID_yyyy" device text. readPart checks one prefix and then four
 * ASCII hexadecimal digits, advancing a shared position. readDeviceId chains the two parts and
 * requires the text to end right after them.
 */
#include "DeviceId.h"

#include "ButtonLine.h"

namespace {

constexpr std::wstring_view kVendorPrefix = L"VID_";
constexpr std::wstring_view kProductPrefix = L"&PID_";
constexpr size_t kIdDigits = 4;

// Case is ignored by raising only ASCII lowercase in `text`, so `expected` must already be in
// capitals.
bool sameLetters(std::wstring_view text, std::wstring_view expected) {
    if (text.size() != expected.size()) {
        return false;
    }
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c >= L'a' && c <= L'z') {
            c = static_cast<wchar_t>(c - L'a' + L'A');
        }
        if (c != expected[i]) {
            return false;
        }
    }
    return true;
}

// `prefix` then four hexadecimal digits at `position`, which moves past them.
bool readPart(std::wstring_view text, size_t& position, std::wstring_view prefix, DWORD& value) {
    // Written as a subtraction so the sum cannot overflow. `position` never exceeds text.size()
    // here, so the subtraction cannot wrap.
    if (text.size() - position < prefix.size() + kIdDigits ||
        !sameLetters(text.substr(position, prefix.size()), prefix)) {
        return false;
    }
    position += prefix.size();
    DWORD read = 0;
    for (size_t i = 0; i < kIdDigits; ++i) {
        const int digit = asciiHexDigit(text[position + i]);
        if (digit < 0) {
            return false;
        }
        // Example: "4b45" gives 4*4096 + 11*256 + 4*16 + 5 = 19269 (0x4B45).
        read = read * 16 + static_cast<DWORD>(digit);
    }
    position += kIdDigits;
    value = read;
    return true;
}

} // namespace

bool readDeviceId(std::wstring_view text, DeviceId& id) noexcept {
    size_t position = 0;
    DeviceId read;
    if (!readPart(text, position, kVendorPrefix, read.vendorId) ||
        !readPart(text, position, kProductPrefix, read.productId) || position != text.size()) {
        return false;
    }
    id = read;
    return true;
}

std::wstring deviceIdText(const DeviceId& id) {
    wchar_t text[32] = {};
    _snwprintf(text, 31, L"VID_%04X&PID_%04X", static_cast<unsigned>(id.vendorId),
               static_cast<unsigned>(id.productId));
    return text;
}

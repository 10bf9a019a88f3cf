#include "TableDigest.h"

#include <cwchar>

namespace {

// Marks that keep a value's name apart from its data, and a set's name from a value's.
constexpr BYTE kValueMark = 1;
constexpr BYTE kSetMark = 2;

} // namespace

void TableDigest::add(const void* bytes, size_t size) noexcept {
    const BYTE* at = static_cast<const BYTE*>(bytes);
    for (size_t i = 0; i < size; ++i) {
        hash_ = (hash_ ^ at[i]) * kPrime;
    }
}

void TableDigest::addText(const wchar_t* text) noexcept {
    // Each character as the two bytes of its UTF-16 code unit, whatever wchar_t's width.
    for (const wchar_t* c = text; *c; ++c) {
        const BYTE unit[2] = {static_cast<BYTE>(*c & 0xFF), static_cast<BYTE>((*c >> 8) & 0xFF)};
        add(unit, sizeof(unit));
    }
    const BYTE end[2] = {0, 0};
    add(end, sizeof(end));
}

void TableDigest::addValue(const wchar_t* name, DWORD type, const BYTE* data,
                           size_t size) noexcept {
    add(&kValueMark, 1);
    addText(name);
    const DWORD sizes[2] = {type, static_cast<DWORD>(size)};
    add(sizes, sizeof(sizes));
    add(data, size);
}

void TableDigest::addSet(const wchar_t* name) noexcept {
    add(&kSetMark, 1);
    addText(name);
}

DWORD TableDigest::value() const noexcept {
    return hash_ == 0 ? 1 : hash_;
}

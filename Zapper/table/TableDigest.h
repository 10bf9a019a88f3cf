// A fingerprint of the button table as Zapper's load enumerates it: the root's values, then
// each active set's name and values; each value by its name, type and data, in enumeration
// order. Zapper keeps the fingerprint of what it loaded (the user's copy, or the master under
// the machine's policy); the table checker takes the same of that table as it is now, and so
// tells a table changed since Zapper loaded it from a copy that Zapper wrote itself at its
// start.
#pragma once

#include <windows.h>

#include <cstddef>

class TableDigest {
public:
    void addValue(const wchar_t* name, DWORD type, const BYTE* data, size_t size) noexcept;
    void addSet(const wchar_t* name) noexcept;
    // Never 0, so that 0 can stand for "none".
    [[nodiscard]] DWORD value() const noexcept;

private:
    void add(const void* bytes, size_t size) noexcept;
    void addText(const wchar_t* text) noexcept;

    // 32-bit FNV-1a.
    static constexpr DWORD kOffsetBasis = 0x811C9DC5u;
    static constexpr DWORD kPrime = 0x01000193u;
    DWORD hash_ = kOffsetBasis;
};

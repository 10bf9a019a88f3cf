// Small text helpers of the checker's findings and listing.
#pragma once

#include <windows.h>

#include <string>

namespace tablecheck {

// "0x1F", or with `digits` at least that many digits: "0x001F".
std::wstring hex(DWORD value, int digits = 0);
std::wstring quoted(const std::wstring& text);
bool contains(const std::wstring& text, const wchar_t* part);
std::wstring trimBlanks(const std::wstring& text);
// A number field as the table means it: hexadecimal digits only, at most eight, blanks
// around them allowed. Empty reads as 0 and is fine.
bool isPlainHex(const std::wstring& field);

} // namespace tablecheck

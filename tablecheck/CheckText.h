// Small text helpers of the checker's findings, listing and explanation, each written once.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace tablecheck {

// "0x1F", or with `digits` at least that many digits: "0x001F".
std::wstring hex(DWORD value, int digits = 0);
// "1F": hexadecimal as the table writes numbers.
std::wstring plainHex(DWORD value);
std::wstring quoted(const std::wstring& text);
bool contains(const std::wstring& text, const wchar_t* part);
std::wstring trimBlanks(const std::wstring& text);
// The parts with `separator` between each two: {"a", "b"}, " or " gives "a or b".
std::wstring joined(const std::vector<std::wstring>& parts, const std::wstring& separator);
// The parts as a list in words: "a, b or c" with " or " as `last`.
std::wstring spokenList(const std::vector<std::wstring>& parts, const std::wstring& last);
// A number field as the table means it: hexadecimal digits only, at most eight, blanks
// around them allowed. Empty reads as 0 and is fine.
bool isPlainHex(const std::wstring& field);

} // namespace tablecheck

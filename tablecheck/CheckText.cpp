/*
 * Formats and tests short pieces of text for the checker's messages: numbers in hexadecimal with
 * or without the 0x prefix, quoted and trimmed text, lists joined plainly or in words, and whether
 * a table's number field holds only hexadecimal digits. Each function stands alone and keeps no
 * state.
 */
#include "CheckText.h"

#include "ButtonLine.h"

#include <cwchar>

namespace tablecheck {

std::wstring hex(DWORD value, int digits) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::wstring plainHex(DWORD value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%X", static_cast<unsigned>(value));
    return text;
}

std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

bool contains(const std::wstring& text, const wchar_t* part) {
    return text.find(part) != std::wstring::npos;
}

std::wstring trimBlanks(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t");
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    // For "  1F\t" the first non-blank is at 2 and the last at 3, so the length is 2 and the
    // result is "1F"; a text of blanks only returns empty.
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

std::wstring joined(const std::vector<std::wstring>& parts, const std::wstring& separator) {
    std::wstring text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? L"" : separator) + parts[i];
    }
    return text;
}

std::wstring spokenList(const std::vector<std::wstring>& parts, const std::wstring& last) {
    std::wstring text;
    for (size_t i = 0; i < parts.size(); ++i) {
        text += (i == 0 ? L"" : i + 1 == parts.size() ? last : L", ") + parts[i];
    }
    return text;
}

bool isPlainHex(const std::wstring& field) {
    const std::wstring digits = trimBlanks(field);
    // More than eight digits cannot fit a DWORD. The blanks around the digits are already gone
    // here, so " 1F " passes.
    if (digits.size() > 8) {
        return false;
    }
    for (wchar_t c : digits) {
        if (asciiHexDigit(c) < 0) {
            return false;
        }
    }
    return true;
}

} // namespace tablecheck

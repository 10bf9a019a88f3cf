#include "CheckText.h"

#include "ButtonLine.h"

#include <cwchar>

namespace tablecheck {

std::wstring hex(DWORD value, int digits) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%0*X", digits, static_cast<unsigned>(value));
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
    return text.substr(first, text.find_last_not_of(L" \t") - first + 1);
}

bool isPlainHex(const std::wstring& field) {
    const std::wstring digits = trimBlanks(field);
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

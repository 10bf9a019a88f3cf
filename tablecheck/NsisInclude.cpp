#include "NsisInclude.h"

namespace tablecheck {

namespace {

// Text inside an installer script's double quotes: "$" and the quote are escaped with "$".
std::wstring nsisEscape(const std::wstring& text) {
    std::wstring escaped;
    for (wchar_t c : text) {
        if (c == L'$') {
            escaped += L"$$";
        } else if (c == L'"') {
            escaped += L"$\\\"";
        } else {
            escaped += c;
        }
    }
    return escaped;
}

std::wstring nsisString(const std::wstring& text) {
    return L"\"" + nsisEscape(text) + L"\"";
}

// `keyPath` is the key in the script's own quoted form.
void writeValues(const Key& key, const std::wstring& keyPath, std::wstring& out) {
    for (const Value& value : key.values) {
        if (const std::optional<DWORD> number = valueNumber(value)) {
            out += L"    WriteRegDWORD HKLM " + keyPath + L" " + nsisString(value.name) + L" " +
                   std::to_wstring(*number) + L"\n";
        } else {
            out += L"    WriteRegStr HKLM " + keyPath + L" " + nsisString(value.name) + L" " +
                   nsisString(valueText(value)) + L"\n";
        }
    }
}

} // namespace

std::wstring nsisInclude(const Key& root, const std::wstring& macroName,
                         const std::wstring& source) {
    std::wstring out = L"; The button table's registry writes, made from " + source +
                       L" by tablecheck at build time.\n";
    out += L"!macro " + macroName + L" ROOT\n";
    // Root values first, in the table's order: on Windows that is the order in which Zapper
    // enumerates the set switches.
    writeValues(root, L"\"${ROOT}\"", out);
    for (const Key& set : root.subkeys) {
        writeValues(set, L"\"${ROOT}\\" + nsisEscape(set.name) + L"\"", out);
    }
    out += L"!macroend\n";
    return out;
}

} // namespace tablecheck

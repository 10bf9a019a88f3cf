#include "NsisInclude.h"

#include <cwchar>

namespace tablecheck {

namespace {

// Characters that end or break the script's line: the C0 and C1 controls, DEL, and the
// Unicode line and paragraph separators.
bool breaksLine(wchar_t c) {
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// Why `text` cannot go into the script as written; empty when it can.
std::wstring nsisTrouble(const std::wstring& text) {
    for (const wchar_t c : text) {
        if (breaksLine(c)) {
            wchar_t code[8] = {};
            _snwprintf(code, 7, L"U+%04X", static_cast<unsigned>(c));
            return std::wstring(L"holds the control character ") + code +
                   L", which would end or break the installer script's line";
        }
    }
    struct Sequence {
        const wchar_t* text;
        const wchar_t* meaning;
    };
    const Sequence sequences[] = {
        {L"${", L"a definition"},
        {L"$%", L"an environment variable of the build machine"},
        {L"$\\", L"an escape"},
    };
    for (const Sequence& sequence : sequences) {
        if (text.find(sequence.text) != std::wstring::npos) {
            return std::wstring(L"holds \"") + sequence.text +
                   L"\", which the installer's compiler would expand as " + sequence.meaning;
        }
    }
    return {};
}

void checkText(const std::wstring& text, const std::wstring& what, const std::wstring& where,
               std::vector<Finding>& findings) {
    const std::wstring trouble = nsisTrouble(text);
    if (!trouble.empty()) {
        findings.push_back(makeFinding(FindingKind::textInstallerWouldExpand, where,
                                       what + L" cannot go into the installer: it " + trouble));
    }
}

void checkKey(const Key& key, std::vector<Finding>& findings) {
    for (const Value& value : key.values) {
        checkText(value.name, L"the name \"" + value.name + L"\"", value.where, findings);
        if (!valueNumber(value)) {
            checkText(valueText(value), L"the text of " + value.name, value.where, findings);
        }
    }
}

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

std::vector<Finding> nsisFindings(const Key& root) {
    std::vector<Finding> findings;
    checkKey(root, findings);
    for (const Key& set : root.subkeys) {
        // A set's switch, a root value of the same name, has been looked at already.
        if (!findValue(root, set.name)) {
            checkText(set.name, L"the set name \"" + set.name + L"\"", set.where, findings);
        }
        checkKey(set, findings);
    }
    return findings;
}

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

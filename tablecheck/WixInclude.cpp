#include "WixInclude.h"

#include <cstdint>
#include <cstdio>

namespace tablecheck {

namespace {

// Characters XML 1.0 allows: tab, line feed, carriage return, U+0020 to U+FFFD without the
// surrogates, which are allowed only as a pair (a character beyond U+FFFF).
bool isXmlText(const std::wstring& text, std::wstring& problem) {
    for (size_t i = 0; i < text.size(); ++i) {
        const wchar_t c = text[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            ++i;
            continue;
        }
        const bool allowed = c == L'\t' || c == L'\n' || c == L'\r' || (c >= 0x20 && c < 0xD800) ||
                             (c >= 0xE000 && c <= 0xFFFD);
        if (!allowed) {
            wchar_t code[8];
            std::swprintf(code, 8, L"U+%04X", static_cast<unsigned>(c));
            problem = std::wstring(L"the character ") + code + L" cannot be written to the package";
            return false;
        }
    }
    return true;
}

// The installer reads a registry row's key, name and value as formatted text, where "[" starts
// a property's name and "{" a group: each of those characters, and "$", goes in as "[\c]",
// which the installer reads as the character itself. Then, for the package compiler's
// preprocessor, "$" is "$$" (a lone "$" starts a variable, "$(" always does: hence "$" is
// always written inside brackets). Last the XML attribute's own escapes.
std::wstring attribute(const std::wstring& text) {
    std::wstring escaped;
    for (const wchar_t c : text) {
        switch (c) {
        case L'[':
        case L']':
        case L'{':
        case L'}':
            escaped += L"[\\";
            escaped += c;
            escaped += L']';
            break;
        case L'$':
            escaped += L"[\\$$]";
            break;
        case L'&':
            escaped += L"&amp;";
            break;
        case L'<':
            escaped += L"&lt;";
            break;
        case L'>':
            escaped += L"&gt;";
            break;
        case L'"':
            escaped += L"&quot;";
            break;
        // An attribute's white space is read as a blank unless written as a reference.
        case L'\t':
            escaped += L"&#9;";
            break;
        case L'\n':
            escaped += L"&#10;";
            break;
        case L'\r':
            escaped += L"&#13;";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

// An XML comment ends at "--"; a file name with one is written with a blank between.
std::wstring commentText(const std::wstring& text) {
    std::wstring result;
    for (const wchar_t c : text) {
        if (c == L'-' && !result.empty() && result.back() == L'-') {
            result += L' ';
        }
        result += c;
    }
    return result;
}

class Writer {
public:
    explicit Writer(std::wstring& out) : out_(out) {}

    bool values(const Key& key, const std::wstring& keyPath, std::wstring& problem) {
        for (const Value& value : key.values) {
            const std::optional<DWORD> number = valueNumber(value);
            const std::wstring text = number ? std::wstring() : valueText(value);
            if (!isXmlText(value.name, problem) || !isXmlText(text, problem)) {
                problem = value.where + L": " + problem;
                return false;
            }
            wchar_t id[32];
            std::swprintf(id, 32, L"ButtonTableRow%04u", static_cast<unsigned>(++rows_));
            out_ += L"  <RegistryValue Id=\"" + std::wstring(id) + L"\" Root=\"HKLM\" Key=\"" +
                    attribute(keyPath) + L"\" Name=\"" + attribute(value.name) + L"\" ";
            // The installer reads "#" and a number as a 32-bit number, through a signed
            // conversion: above 0x7FFFFFFF the same bits are written as a negative number.
            out_ += number ? L"Type=\"integer\" Value=\"" +
                                 std::to_wstring(static_cast<std::int32_t>(*number)) + L"\""
                           : L"Type=\"string\" Value=\"" + attribute(text) + L"\"";
            out_ += L"/>\n";
        }
        return true;
    }

private:
    std::wstring& out_;
    unsigned rows_ = 0;
};

} // namespace

bool wixInclude(const Key& root, const std::wstring& rootKey, const std::wstring& source,
                std::wstring& include, std::wstring& problem) {
    if (!isXmlText(source, problem)) {
        return false;
    }
    std::wstring out = L"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!-- The button table's "
                       L"registry rows, made from " +
                       commentText(source) + L" by tablecheck at build time. -->\n<Include>\n";
    // Row ids count up in the table's order, root values first, as the setup program writes
    // them.
    Writer writer(out);
    if (!writer.values(root, rootKey, problem)) {
        return false;
    }
    for (const Key& set : root.subkeys) {
        if (!isXmlText(set.name, problem)) {
            problem = set.where + L": " + problem;
            return false;
        }
        if (!writer.values(set, rootKey + L"\\" + set.name, problem)) {
            return false;
        }
    }
    out += L"</Include>\n";
    include = std::move(out);
    return true;
}

} // namespace tablecheck

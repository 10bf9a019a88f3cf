/*
 * Builds the registry-shaped table from a table file and gives the helpers that read values back
 * out of any source. readTableText splits the text at line feeds and passes each line to a
 * FileReader. The FileReader turns NAME = NUMBER lines before the first set into root values, each
 * set header into a root DWORD plus a pending subkey, and each later line into a LineNNN string
 * value. Faults go to the shared findings, tagged with file name and line.
 */
#include "TableSource.h"

#include "ButtonLine.h"

#include <cstring>
#include <cwchar>

namespace tablecheck {

namespace {

// Carriage returns are trimmed too, since lines are split at line feeds only and CRLF endings
// leave one at each line's end; an all-blank line becomes empty.
std::wstring trim(const std::wstring& text) {
    const size_t first = text.find_first_not_of(L" \t\r");
    if (first == std::wstring::npos) {
        return std::wstring();
    }
    const size_t last = text.find_last_not_of(L" \t\r");
    return text.substr(first, last - first + 1);
}

// A decimal number, or hexadecimal with "0x"; nothing when the text is anything else.
std::optional<DWORD> parseNumber(const std::wstring& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    // The prefix counts only when a digit follows it, so "0x" alone is taken as decimal text.
    const bool hex = text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X');
    const size_t start = hex ? 2 : 0;
    unsigned long long value = 0;
    for (size_t i = start; i < text.size(); ++i) {
        const int digit = asciiHexDigit(text[i]);
        if (digit < 0 || (!hex && digit > 9)) {
            return std::nullopt;
        }
        value = value * (hex ? 16 : 10) + static_cast<unsigned>(digit);
        // Checked after every digit, so the 64-bit sum never wraps: "4294967295" is the largest
        // accepted, "4294967296" gives nothing.
        if (value > 0xFFFFFFFFull) {
            return std::nullopt;
        }
    }
    return static_cast<DWORD>(value);
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// Holds the caller's root and findings by reference, so both must outlive it; call line for each
// line in file order, then finish once, or the last set never reaches the root.
class FileReader {
public:
    FileReader(const std::wstring& fileName, Key& root, std::vector<Finding>& findings)
        : fileName_(fileName), root_(root), findings_(findings) {}

    void line(size_t number, const std::wstring& raw) {
        where_ = fileName_ + L":" + std::to_wstring(number);
        number_ = number;
        const std::wstring text = trim(raw);
        if (text.empty() || text[0] == L'#') {
            return;
        }
        if (text[0] == L'[') {
            setHeader(text);
        } else if (!inSet_) {
            machineValue(text);
        } else {
            buttonLine(text);
        }
    }

    void finish() { closeSet(); }

private:
    void error(FindingKind kind, const std::wstring& message) {
        findings_.push_back(makeFinding(kind, where_, message));
    }

    // NAME = NUMBER, before the first set.
    void machineValue(const std::wstring& text) {
        const size_t equals = text.find(L'=');
        if (equals == std::wstring::npos) {
            error(FindingKind::lineOutsideSet,
                  L"a line outside every set: start a set with a header such as "
                  L"\"[RemoteSetting] = 1\"");
            return;
        }
        const std::wstring name = trim(text.substr(0, equals));
        const std::optional<DWORD> number = parseNumber(trim(text.substr(equals + 1)));
        // The name is judged before the number, so CurrentVersion and unknown names are refused
        // whatever follows the equals sign; names compare without regard to case.
        if (sameName(name, kCurrentVersion)) {
            error(FindingKind::versionInFile,
                  L"\"CurrentVersion\" is not set here: the build writes the product version");
        } else if (!sameName(name, kDelayAfterResume)) {
            error(FindingKind::unknownMachineValue,
                  L"\"" + name +
                      L"\" is not a machine value of the table (only "
                      L"\"DelayAfterResume\" is)");
        } else if (!number) {
            error(FindingKind::resumeDelayNotSeconds,
                  L"\"DelayAfterResume\" takes a number of seconds");
        } else {
            root_.values.push_back(numberValue(kDelayAfterResume, *number, where_));
            root_.values.back().fileLine = number_;
        }
    }

    // [NAME] = 1 or [NAME] = 0
    void setHeader(const std::wstring& text) {
        // The previous set is closed first, and inSet_ is set even when this header is refused, so
        // its lines are then skipped by buttonLine rather than read as machine values.
        closeSet();
        inSet_ = true;
        const size_t close = text.find(L']');
        const std::wstring rest =
            close == std::wstring::npos ? std::wstring() : trim(text.substr(close + 1));
        if (rest.empty() || rest[0] != L'=') {
            error(FindingKind::malformedSetHeader,
                  L"a set header reads \"[NAME] = 1\" (active) or \"[NAME] = 0\"");
            return;
        }
        const std::wstring name = trim(text.substr(1, close - 1));
        const std::wstring state = trim(rest.substr(1));
        if (name.empty() || name.find(L'\\') != std::wstring::npos) {
            error(FindingKind::badSetName, L"a set needs a name without \"\\\"");
            return;
        }
        if (state != L"0" && state != L"1") {
            error(FindingKind::badSetState,
                  L"a set is switched on with 1 or off with 0, not \"" + state + L"\"");
            return;
        }
        // A name matching an earlier root value without regard to case is refused, leaving
        // haveSet_ false so that set's lines are skipped.
        for (const Value& value : root_.values) {
            if (sameName(value.name, name)) {
                error(FindingKind::setDeclaredAgain,
                      L"the set \"" + name + L"\" is declared again (first at line " +
                          std::to_wstring(value.fileLine) + L"): give it another name");
                return;
            }
        }
        // The root value switches the set, 1 for "1" and 0 for "0"; the subkey is only staged in
        // set_ until closeSet.
        root_.values.push_back(numberValue(name, state == L"1" ? 1 : 0, where_));
        root_.values.back().fileLine = number_;
        set_ = Key{name, where_, number_, {}, {}};
        haveSet_ = true;
    }

    void buttonLine(const std::wstring& text) {
        if (!haveSet_) {
            return; // the header was refused and said so
        }
        // Tested before adding, so a set keeps at most 999 values named Line001 to Line999; each
        // further line draws its own finding.
        if (set_.values.size() == kMaxLinesPerSet) {
            error(FindingKind::tooManyLines,
                  L"a set holds at most " + std::to_wstring(kMaxLinesPerSet) + L" lines");
            return;
        }
        set_.values.push_back(stringValue(lineValueName(set_.values.size()), text, where_));
        set_.values.back().fileLine = number_;
    }

    // A set's subkey exists only once it holds a line, as with the installer's writes.
    void closeSet() {
        // A set whose header was accepted but which holds no lines leaves its switch value in the
        // root and no subkey.
        if (haveSet_ && !set_.values.empty()) {
            root_.subkeys.push_back(std::move(set_));
        }
        set_ = Key();
        haveSet_ = false;
    }

    std::wstring fileName_;
    Key& root_;
    std::vector<Finding>& findings_;
    std::wstring where_;
    size_t number_ = 0;
    bool inSet_ = false;
    bool haveSet_ = false;
    Key set_;
};

} // namespace

Value stringValue(const std::wstring& name, const std::wstring& text, const std::wstring& where) {
    Value value{name, REG_SZ, {}, where};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(text.c_str());
    // The terminating zero is stored too: "abc" becomes 8 bytes, as REG_SZ data holds it.
    value.data.assign(bytes, bytes + (text.size() + 1) * sizeof(wchar_t));
    return value;
}

Value numberValue(const std::wstring& name, DWORD number, const std::wstring& where) {
    Value value{name, REG_DWORD, {}, where};
    const BYTE* bytes = reinterpret_cast<const BYTE*>(&number);
    value.data.assign(bytes, bytes + sizeof(number));
    return value;
}

std::wstring valueText(const Value& value) {
    std::wstring text;
    // Characters are built from little-endian byte pairs, a trailing odd byte is ignored, and the
    // text ends at the first zero even if bytes follow it.
    for (size_t i = 0; i + 1 < value.data.size(); i += sizeof(wchar_t)) {
        const wchar_t c = static_cast<wchar_t>(value.data[i] | (value.data[i + 1] << 8));
        if (c == L'\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

std::optional<DWORD> valueNumber(const Value& value) {
    if (value.type != REG_DWORD || value.data.size() != sizeof(DWORD)) {
        return std::nullopt;
    }
    DWORD number = 0;
    std::memcpy(&number, value.data.data(), sizeof(number));
    return number;
}

bool switchesSetOn(const Value& value) {
    return isActiveSetSwitch(value.name.c_str(), value.data.data(), value.data.size());
}

const Key* findSubkey(const Key& key, const std::wstring& name) {
    for (const Key& subkey : key.subkeys) {
        if (sameName(subkey.name, name)) {
            return &subkey;
        }
    }
    return nullptr;
}

const Value* findValue(const Key& key, const std::wstring& name) {
    for (const Value& value : key.values) {
        if (sameName(value.name, name)) {
            return &value;
        }
    }
    return nullptr;
}

std::wstring lineValueName(size_t index) {
    wchar_t name[16];
    std::swprintf(name, 16, L"Line%03u", static_cast<unsigned>(index + 1));
    return name;
}

std::wstring placeOf(const Value& value) {
    if (value.fileLine == 0) {
        return value.name;
    }
    return L"line " + std::to_wstring(value.fileLine) + L" (" + value.name + L")";
}

void readTableText(const std::wstring& text, const std::wstring& fileName, Key& root,
                   std::vector<Finding>& findings) {
    FileReader reader(fileName, root, findings);
    size_t number = 1;
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = text.find(L'\n', start);
        if (end == std::wstring::npos) {
            end = text.size();
        }
        reader.line(number, text.substr(start, end - start));
        ++number;
        start = end + 1;
    }
    reader.finish();
}

} // namespace tablecheck

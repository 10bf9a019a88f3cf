#include "ButtonLine.h"

#include "DebugLog.h"

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr int kHexBase = 16;
constexpr int kPlainDigits = 8; // as many as a 32-bit number holds

int hexDigit(wchar_t c) noexcept {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    if (c >= L'A' && c <= L'F') {
        return c - L'A' + 10;
    }
    return -1;
}

} // namespace

DWORD readHexField(std::wstring_view field) noexcept {
    // A line has nine number fields, nearly always a few plain digits: those are read here,
    // anything else by the runtime's reader of "%X" without its format machinery (a test
    // holds both against the format).
    if (!field.empty() && field.size() <= kPlainDigits) {
        DWORD plain = 0;
        bool digitsOnly = true;
        for (const wchar_t c : field) {
            const int digit = hexDigit(c);
            if (digit < 0) {
                digitsOnly = false;
                break;
            }
            plain = (plain << 4) | static_cast<DWORD>(digit);
        }
        if (digitsOnly) {
            return plain;
        }
    }
    const std::wstring text(field);
    wchar_t* end = nullptr;
    const unsigned long value = std::wcstoul(text.c_str(), &end, kHexBase);
    return end == text.c_str() ? 0 : static_cast<DWORD>(value);
}

DWORD readHexField(const wchar_t* field) noexcept {
    return readHexField(std::wstring_view(field));
}

namespace {

// Copies a text field into its fixed-size record field; text that does not fit refuses
// the line rather than running a cut-down parameter.
template <size_t N>
bool copyText(std::wstring_view text, wchar_t (&target)[N]) {
    if (text.size() >= N) {
        return false;
    }
    std::wmemcpy(target, text.data(), text.size());
    target[text.size()] = L'\0';
    return true;
}

// The eight fields of a record (parts of the line), all read before any is taken in.
bool parseRecord(const CmdContext& records, std::wstring_view line, size_t& position,
                 CmdInfo& record) {
    std::wstring_view fields[8];
    for (std::wstring_view& field : fields) {
        if (FAILED(records.readField(line, position, field))) {
            return false;
        }
    }
    record.OSType = readHexField(fields[0]);
    record.reserved = readHexField(fields[1]);
    record.Condition = readHexField(fields[2]);
    record.ConditionMode = readHexField(fields[3]);
    if (!copyText(fields[4], record.ConditionParam)) {
        LOG_ERR(L"ConditionParam longer than %d characters: %s",
                static_cast<int>(kConditionParamChars - 1), std::wstring(fields[4]).c_str());
        return false;
    }
    record.delay = readHexField(fields[5]);
    record.dwCmdType = readHexField(fields[6]);
    if (!copyText(fields[7], record.CmdParam)) {
        LOG_ERR(L"CmdParam longer than %d characters: %s", static_cast<int>(kCmdParamChars - 1),
                std::wstring(fields[7]).c_str());
        return false;
    }
    return true;
}

} // namespace

bool parseButtonLine(std::wstring_view line, ButtonInfo& button) {
    if (line.empty()) {
        return false;
    }
    // The button's four fields, then records to the end of the line: each reader reads on
    // from where the last field ended.
    size_t position = 0;
    const ButtonContext buttonFields;
    std::wstring_view field[4];
    for (std::wstring_view& value : field) {
        if (FAILED(buttonFields.readField(line, position, value))) {
            return false;
        }
    }
    button.buttonCode = readHexField(field[1]);
    button.usagePage = readHexField(field[2]);
    button.usage = readHexField(field[3]);

    if (position == line.size()) {
        return false; // a button needs at least one record
    }
    const CmdContext records;
    while (position < line.size()) {
        std::unique_ptr<CmdInfo> record(new (std::nothrow) CmdInfo);
        if (!record || !parseRecord(records, line, position, *record)) {
            return false;
        }
        button.cmdInfoList.push_back(std::move(record));
    }
    return true;
}

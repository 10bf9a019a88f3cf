#include "ButtonLine.h"

#include "DebugLog.h"
#include "TableRules.h"

#include <algorithm>
#include <cstdint>
#include <cwctype>
#include <cwchar>
#include <memory>
#include <new>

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

// Reads one record's fields into `record`; false when a field's quote is not closed.
bool splitRecord(CmdContext& reader, std::array<std::wstring, kRecordFields>& record) {
    for (std::wstring& field : record) {
        if (FAILED(reader.getNextToken(field))) {
            return false;
        }
    }
    return true;
}

using RecordViews = std::array<std::wstring_view, kRecordFields>;

LineFault convertRecord(const RecordViews& fields, CmdInfo& record) {
    record.OSType = readHexField(fields[kOSTypeField]);
    record.reserved = readHexField(fields[kReservedField]);
    record.Condition = readHexField(fields[kConditionField]);
    record.ConditionMode = readHexField(fields[kConditionModeField]);
    if (!copyText(fields[kConditionParamField], record.ConditionParam)) {
        LOG_ERR(L"ConditionParam longer than %d characters: %s",
                static_cast<int>(kConditionParamChars - 1),
                std::wstring(fields[kConditionParamField]).c_str());
        return LineFault::conditionParamTooLong;
    }
    record.delay = readHexField(fields[kDelayField]);
    record.dwCmdType = readHexField(fields[kCmdTypeField]);
    if (!copyText(fields[kCmdParamField], record.CmdParam)) {
        LOG_ERR(L"CmdParam longer than %d characters: %s", static_cast<int>(kCmdParamChars - 1),
                std::wstring(fields[kCmdParamField]).c_str());
        return LineFault::cmdParamTooLong;
    }
    return LineFault::none;
}

} // namespace

int asciiHexDigit(wchar_t c) noexcept {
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

DWORD readHexField(std::wstring_view field) noexcept {
    // As "%X" reads: blanks, then a sign, then an optional "0x", then ASCII hexadecimal digits
    // up to the first other character. Digits of other scripts and full-width forms end the
    // number like any other character (the runtime's wcstoul would read them as digits). A
    // number beyond 32 bits saturates, and a minus sign then negates what was read.
    size_t at = 0;
    while (at < field.size() && asciiHexDigit(field[at]) < 0 && std::iswspace(field[at])) {
        ++at;
    }
    bool negative = false;
    if (at < field.size() && (field[at] == L'+' || field[at] == L'-')) {
        negative = field[at] == L'-';
        ++at;
    }
    if (field.size() - at > 2 && field[at] == L'0' &&
        (field[at + 1] == L'x' || field[at + 1] == L'X') && asciiHexDigit(field[at + 2]) >= 0) {
        at += 2;
    }
    constexpr std::uint64_t kMax = 0xFFFFFFFFu;
    std::uint64_t value = 0;
    for (; at < field.size(); ++at) {
        const int digit = asciiHexDigit(field[at]);
        if (digit < 0) {
            break;
        }
        value = std::min<std::uint64_t>((value << 4) | static_cast<std::uint64_t>(digit), kMax + 1);
    }
    const DWORD number = static_cast<DWORD>(std::min(value, kMax));
    return negative ? 0u - number : number;
}

DWORD readHexField(const wchar_t* field) noexcept {
    return readHexField(std::wstring_view(field));
}

LineVerdict splitButtonLine(const std::wstring& line, LineFields& fields) {
    fields = LineFields();
    if (line.empty()) {
        return {LineFault::empty};
    }
    ButtonContext buttonReader;
    buttonReader.line = line;
    for (std::wstring& field : fields.button) {
        if (FAILED(buttonReader.getNextToken(field))) {
            return {LineFault::unclosedQuote};
        }
    }
    CmdContext recordReader;
    recordReader.line = buttonReader.line;
    if (recordReader.line.empty()) {
        return {LineFault::noRecord}; // a button needs at least one record
    }
    while (!recordReader.line.empty()) {
        fields.records.emplace_back();
        if (!splitRecord(recordReader, fields.records.back())) {
            return {LineFault::unclosedQuote, fields.records.size() - 1};
        }
    }
    return {};
}

LineVerdict readButtonLine(std::wstring_view line, ButtonInfo& button) {
    if (line.empty()) {
        return {LineFault::empty};
    }
    // The fields are parts of the line, read in place: the button's four, then records of
    // eight to the end of the line, each reader reading on from where the last field ended.
    // The whole line's form is read before any field is taken in, so that a quote left open
    // anywhere refuses the line as such.
    size_t position = 0;
    const ButtonContext buttonReader;
    std::array<std::wstring_view, kButtonFields> buttonFields;
    for (std::wstring_view& field : buttonFields) {
        if (FAILED(buttonReader.readField(line, position, field))) {
            return {LineFault::unclosedQuote};
        }
    }
    if (position == line.size()) {
        return {LineFault::noRecord}; // a button needs at least one record
    }
    const CmdContext recordReader;
    std::vector<RecordViews> records;
    while (position < line.size()) {
        records.emplace_back();
        for (std::wstring_view& field : records.back()) {
            if (FAILED(recordReader.readField(line, position, field))) {
                return {LineFault::unclosedQuote, records.size() - 1};
            }
        }
    }

    button.name = buttonFields[kNameField];
    button.buttonCode = readHexField(buttonFields[kCodeField]);
    button.usagePage = readHexField(buttonFields[kPageField]);
    button.usage = readHexField(buttonFields[kUsageField]);
    for (size_t index = 0; index < records.size(); ++index) {
        std::unique_ptr<CmdInfo> record(new (std::nothrow) CmdInfo);
        if (!record) {
            return {LineFault::noMemory};
        }
        const LineFault fault = convertRecord(records[index], *record);
        if (fault != LineFault::none) {
            return {fault, index};
        }
        button.cmdInfoList.push_back(std::move(record));
    }
    return {};
}

bool isContentsSelectLine(std::wstring_view line) {
    const ButtonContext first;
    size_t position = 0;
    std::wstring name;
    (void)first.readField(line, position, name); // an unreadable first field names nothing
    return ::lstrcmpiW(name.c_str(), kContentsSelectName) == 0;
}

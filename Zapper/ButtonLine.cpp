#include "ButtonLine.h"

#include "DebugLog.h"

#include <cstdlib>
#include <cwchar>
#include <memory>
#include <new>

namespace {

constexpr int kHexBase = 16;
constexpr int kPlainDigits = 8; // as many as a 32-bit number holds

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
    // A line has nine number fields, nearly always a few plain digits: those are read here,
    // anything else by the runtime's reader of "%X" without its format machinery (a test
    // holds both against the format).
    if (!field.empty() && field.size() <= kPlainDigits) {
        DWORD plain = 0;
        bool digitsOnly = true;
        for (const wchar_t c : field) {
            const int digit = asciiHexDigit(c);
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

#include "ButtonLine.h"

#include "DebugLog.h"

#include <cwchar>
#include <memory>
#include <new>

namespace {

// Copies a text field into its fixed-size record field; text that does not fit refuses
// the line rather than running a cut-down parameter.
template <size_t N>
bool copyText(const std::wstring& text, wchar_t (&target)[N]) {
    if (text.size() >= N) {
        return false;
    }
    std::wmemcpy(target, text.c_str(), text.size());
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

LineFault convertRecord(const std::array<std::wstring, kRecordFields>& fields, CmdInfo& record) {
    record.OSType = readHexField(fields[kOSTypeField]);
    record.reserved = readHexField(fields[kReservedField]);
    record.Condition = readHexField(fields[kConditionField]);
    record.ConditionMode = readHexField(fields[kConditionModeField]);
    if (!copyText(fields[kConditionParamField], record.ConditionParam)) {
        LOG_ERR(L"ConditionParam longer than %d characters: %s",
                static_cast<int>(kConditionParamChars - 1), fields[kConditionParamField].c_str());
        return LineFault::conditionParamTooLong;
    }
    record.delay = readHexField(fields[kDelayField]);
    record.dwCmdType = readHexField(fields[kCmdTypeField]);
    if (!copyText(fields[kCmdParamField], record.CmdParam)) {
        LOG_ERR(L"CmdParam longer than %d characters: %s", static_cast<int>(kCmdParamChars - 1),
                fields[kCmdParamField].c_str());
        return LineFault::cmdParamTooLong;
    }
    return LineFault::none;
}

} // namespace

DWORD readHexField(const std::wstring& field) {
    unsigned int value = 0;
    if (std::swscanf(field.c_str(), L"%X", &value) != 1) {
        return 0;
    }
    return value;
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

LineVerdict readButtonLine(const std::wstring& line, ButtonInfo& button) {
    LineFields fields;
    const LineVerdict split = splitButtonLine(line, fields);
    if (split.fault != LineFault::none) {
        return split;
    }
    button.buttonCode = readHexField(fields.button[kCodeField]);
    button.usagePage = readHexField(fields.button[kPageField]);
    button.usage = readHexField(fields.button[kUsageField]);
    for (size_t index = 0; index < fields.records.size(); ++index) {
        std::unique_ptr<CmdInfo> record(new (std::nothrow) CmdInfo);
        if (!record) {
            return {LineFault::noMemory};
        }
        const LineFault fault = convertRecord(fields.records[index], *record);
        if (fault != LineFault::none) {
            return {fault, index};
        }
        button.cmdInfoList.push_back(std::move(record));
    }
    return {};
}

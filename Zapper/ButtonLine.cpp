#include "ButtonLine.h"

#include "DebugLog.h"

#include <cwchar>
#include <memory>
#include <new>

namespace {

// A number field: hexadecimal without prefix; empty or not hexadecimal reads as 0.
DWORD readHex(const std::wstring& field) {
    unsigned int value = 0;
    if (std::swscanf(field.c_str(), L"%X", &value) != 1) {
        return 0;
    }
    return value;
}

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

bool parseRecord(CmdContext& records, CmdInfo& record) {
    std::wstring fields[8];
    for (std::wstring& field : fields) {
        if (FAILED(records.getNextToken(field))) {
            return false;
        }
    }
    record.OSType = readHex(fields[0]);
    record.reserved = readHex(fields[1]);
    record.Condition = readHex(fields[2]);
    record.ConditionMode = readHex(fields[3]);
    if (!copyText(fields[4], record.ConditionParam)) {
        LOG_ERR(L"ConditionParam longer than %d characters: %s",
                static_cast<int>(kConditionParamChars - 1), fields[4].c_str());
        return false;
    }
    record.delay = readHex(fields[5]);
    record.dwCmdType = readHex(fields[6]);
    if (!copyText(fields[7], record.CmdParam)) {
        LOG_ERR(L"CmdParam longer than %d characters: %s", static_cast<int>(kCmdParamChars - 1),
                fields[7].c_str());
        return false;
    }
    return true;
}

} // namespace

bool parseButtonLine(const std::wstring& line, ButtonInfo& button) {
    if (line.empty()) {
        return false;
    }
    ButtonContext fields;
    fields.line = line;
    std::wstring field[4];
    for (std::wstring& value : field) {
        if (FAILED(fields.getNextToken(value))) {
            return false;
        }
    }
    button.buttonCode = readHex(field[1]);
    button.usagePage = readHex(field[2]);
    button.usage = readHex(field[3]);

    CmdContext records;
    records.line = fields.line;
    if (records.line.empty()) {
        return false; // a button needs at least one record
    }
    while (!records.line.empty()) {
        std::unique_ptr<CmdInfo> record(new (std::nothrow) CmdInfo);
        if (!record || !parseRecord(records, *record)) {
            return false;
        }
        button.cmdInfoList.push_back(std::move(record));
    }
    return true;
}

// A button line of the table as the registry hands it to the loader: any text up to its first
// zero character. The log statements of refused lines go through the line assembler. The
// verdict and the records must agree with the line's raw fields, which the table checker
// shows to people.
#include "ButtonLine.h"
#include "FuzzInput.h"

#include <algorithm>
#include <iterator>

namespace {

template <size_t N>
bool terminated(const wchar_t (&text)[N]) {
    return std::find(std::begin(text), std::end(text), L'\0') != std::end(text);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::wstring line = input.wideToZero();
    ButtonInfo button;
    const LineVerdict verdict = readButtonLine(line, button);
    LineFields fields;
    const LineVerdict split = splitButtonLine(line, fields);

    if (split.fault != LineFault::none) {
        // The line's form refuses it before any capacity is judged.
        FUZZ_CHECK(verdict.fault == split.fault && verdict.record == split.record);
        return 0;
    }
    FUZZ_CHECK(!fields.records.empty());
    if (verdict.fault != LineFault::none) {
        // Only a text over its record field's capacity refuses a line of good form.
        FUZZ_CHECK(verdict.record < fields.records.size());
        const auto& record = fields.records[verdict.record];
        FUZZ_CHECK((verdict.fault == LineFault::conditionParamTooLong &&
                    record[kConditionParamField].size() >= kConditionParamChars) ||
                   (verdict.fault == LineFault::cmdParamTooLong &&
                    record[kCmdParamField].size() >= kCmdParamChars));
        return 0;
    }
    FUZZ_CHECK(button.cmdInfoList.size() == fields.records.size());
    FUZZ_CHECK(button.buttonCode == readHexField(fields.button[kCodeField]));
    FUZZ_CHECK(button.usagePage == readHexField(fields.button[kPageField]));
    FUZZ_CHECK(button.usage == readHexField(fields.button[kUsageField]));
    for (size_t i = 0; i < fields.records.size(); ++i) {
        const CmdInfo& record = *button.cmdInfoList[i];
        const auto& raw = fields.records[i];
        FUZZ_CHECK(terminated(record.ConditionParam) && terminated(record.CmdParam));
        FUZZ_CHECK(raw[kConditionParamField] == record.ConditionParam);
        FUZZ_CHECK(raw[kCmdParamField] == record.CmdParam);
        FUZZ_CHECK(record.Condition == readHexField(raw[kConditionField]));
        FUZZ_CHECK(record.dwCmdType == readHexField(raw[kCmdTypeField]));
        FUZZ_CHECK(record.delay == readHexField(raw[kDelayField]));
        FUZZ_CHECK(record.isRepeat == 0 && record.released == 0);
    }
    return 0;
}

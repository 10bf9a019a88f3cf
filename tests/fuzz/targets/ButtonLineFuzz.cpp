// A button line of the table as the registry hands it to the loader: any text up to its first
// zero character. The log statements of refused lines go through the line assembler.
#include "ButtonLine.h"
#include "FuzzInput.h"

#include <cwchar>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::wstring line = input.wideToZero();
    ButtonInfo button;
    if (!parseButtonLine(line, button)) {
        return 0;
    }
    // A loaded line has at least one record; each text field ends within its record field.
    FUZZ_CHECK(!button.cmdInfoList.empty());
    for (const auto& record : button.cmdInfoList) {
        FUZZ_CHECK(record != nullptr);
        FUZZ_CHECK(std::wcslen(record->ConditionParam) < kConditionParamChars);
        FUZZ_CHECK(std::wcslen(record->CmdParam) < kCmdParamChars);
        FUZZ_CHECK(record->isRepeat == 0 && record->released == 0);
    }
    return 0;
}

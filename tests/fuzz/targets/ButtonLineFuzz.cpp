// A button line of the table as the registry hands it to the loader: any text up to its first
// zero character. The log statements of refused lines go through the line assembler.
#include "ButtonLine.h"
#include "FuzzInput.h"

#include <algorithm>
#include <iterator>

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
        FUZZ_CHECK(std::find(std::begin(record->ConditionParam), std::end(record->ConditionParam),
                             L'\0') != std::end(record->ConditionParam));
        FUZZ_CHECK(std::find(std::begin(record->CmdParam), std::end(record->CmdParam), L'\0') !=
                   std::end(record->CmdParam));
        FUZZ_CHECK(record->isRepeat == 0 && record->released == 0);
    }
    return 0;
}

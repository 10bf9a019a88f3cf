// The key command's text, as a record's command parameter holds it (at most 179 characters),
// on an ordinary and on a hold button, pressed and released. The sender records each call.
#include "FuzzInput.h"
#include "KeyCommand.h"
#include "KeySender.h"

#include <cwchar>
#include <vector>

namespace {

std::vector<std::vector<INPUT>> sent;

} // namespace

UINT sendKeyInputs(UINT count, INPUT* inputs) {
    FUZZ_CHECK(count == 0 || inputs != nullptr);
    sent.emplace_back(inputs, inputs + count);
    return count;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t mode = input.byte();
    CmdInfo record;
    record.isRepeat = mode & 1;
    record.released = (mode >> 1) & 1;
    const std::wstring text = input.wideToZero();
    const std::size_t length = text.size() < kCmdParamChars - 1 ? text.size() : kCmdParamChars - 1;
    std::wmemcpy(record.CmdParam, text.data(), length);
    record.CmdParam[length] = L'\0';

    sent.clear();
    KeyCommand command;
    FUZZ_CHECK(command.setCmdInfo(&record) == S_OK);
    FUZZ_CHECK(command.execute() == 1);

    std::size_t listed = 0;
    for (int i = 0; i < KeyCommand::kMaxKeys && command.keys()[i].key != 0; ++i) {
        ++listed;
        const std::uint16_t separator = command.keys()[i].separator;
        FUZZ_CHECK(separator == 0 || separator == L'&' || separator == L'|');
    }
    std::size_t keys = 0;
    for (const std::vector<INPUT>& call : sent) {
        FUZZ_CHECK(!call.empty());
        const bool pressAndRelease = record.isRepeat != 1;
        const std::size_t chord = pressAndRelease ? call.size() / 2 : call.size();
        FUZZ_CHECK(!pressAndRelease || call.size() % 2 == 0);
        keys += chord;
        for (std::size_t i = 0; i < call.size(); ++i) {
            const INPUT& key = call[i];
            FUZZ_CHECK(key.type == INPUT_KEYBOARD && key.ki.wVk != 0 && key.ki.wScan == 0);
            const bool up = key.ki.dwFlags == KEYEVENTF_KEYUP;
            FUZZ_CHECK(up || key.ki.dwFlags == 0);
            if (pressAndRelease) {
                // The downs of the chord in list order, then its ups in the same order.
                FUZZ_CHECK(up == (i >= chord));
                FUZZ_CHECK(key.ki.wVk == call[i % chord].ki.wVk);
            } else {
                FUZZ_CHECK(up == (record.released == 1));
            }
        }
    }
    FUZZ_CHECK(keys <= listed);
    return 0;
}

#include "KeyCommand.h"

#include "DebugOutput.h"
#include "KeySender.h"

#include <algorithm>
#include <cwchar>
#include <vector>

namespace {

// Hexadecimal as the key text writes it: blanks skipped, digits up to the first other
// character, 0 when there is none.
std::uint16_t readKeyCode(const std::wstring& token) {
    size_t position = 0;
    while (position < token.size() && (token[position] == L' ' || token[position] == L'\t')) {
        ++position;
    }
    unsigned long value = 0;
    for (; position < token.size(); ++position) {
        const wchar_t c = token[position];
        int digit;
        if (c >= L'0' && c <= L'9') {
            digit = c - L'0';
        } else if (c >= L'a' && c <= L'f') {
            digit = c - L'a' + 10;
        } else if (c >= L'A' && c <= L'F') {
            digit = c - L'A' + 10;
        } else {
            break;
        }
        value = (value << 4) | static_cast<unsigned long>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

bool keyIsAmong(const std::vector<INPUT>& inputs, std::uint16_t key) {
    return std::any_of(inputs.begin(), inputs.end(),
                       [key](const INPUT& input) { return input.ki.wVk == key; });
}

INPUT keyInput(std::uint16_t key, bool up) {
    INPUT input = {};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = key;
    input.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    return input;
}

} // namespace

HRESULT KeyCommand::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    cmdInfo_ = cmdInfo;
    if (!cmdInfo) {
        return S_OK;
    }
    const wchar_t* text = cmdInfo->CmdParam;
    const size_t length = std::wcslen(text);
    std::wstring token;
    int entry = 0;
    for (size_t i = 0; i < length && entry < kMaxKeys; ++i) {
        const wchar_t c = text[i];
        if (c == L'&' || c == L'|') {
            keys_[entry].key = readKeyCode(token);
            keys_[entry].separator = static_cast<std::uint16_t>(c);
            token.clear();
            ++entry;
        } else if (i + 1 == length) {
            token.push_back(c);
            keys_[entry].key = readKeyCode(token);
            keys_[entry].separator = 0;
        } else {
            token.push_back(c);
        }
    }
    return S_OK;
}

std::vector<std::vector<std::uint16_t>> KeyCommand::chords() const {
    // The list read as one run of 16-bit values (key, separator, key, ...) that ends at the
    // first 0; a chord closes at "|" or at that end. A run that ends where a key is expected
    // (the text ended in a separator) leaves the open chord unsent.
    std::vector<std::uint16_t> values;
    values.reserve(2 * kMaxKeys + 1);
    for (const KeyEntry& entry : keys_) {
        if (entry.key == 0) {
            break;
        }
        values.push_back(entry.key);
        if (entry.separator == 0) {
            break;
        }
        values.push_back(entry.separator);
    }
    const std::uint16_t kEnd = 0;
    values.push_back(kEnd);

    std::vector<std::vector<std::uint16_t>> result;
    std::vector<std::uint16_t> chord;
    bool expectKey = true;
    for (const std::uint16_t value : values) {
        if (expectKey) {
            if (value == kEnd) {
                break;
            }
            chord.push_back(value);
            expectKey = false;
            continue;
        }
        expectKey = true;
        if (value != L'|' && value != kEnd) {
            continue;
        }
        result.push_back(std::move(chord));
        chord.clear();
        if (value == kEnd) {
            break;
        }
    }
    return result;
}

void KeyCommand::sendChords(Send what) {
    for (const std::vector<std::uint16_t>& chord : chords()) {
        std::vector<INPUT> inputs;
        switch (what) {
        case Send::PressAndRelease:
            for (std::uint16_t key : chord) {
                inputs.push_back(keyInput(key, false));
            }
            for (std::uint16_t key : chord) {
                inputs.push_back(keyInput(key, true));
            }
            break;
        case Send::ReleaseOnly:
            for (auto key = chord.rbegin(); key != chord.rend(); ++key) {
                // With a ledger, only what is still down goes up, and once: keys released
                // already (at a lock, say) would otherwise go up a second time and take a
                // key the user holds on the keyboard with them.
                if (heldKeys_ && (!heldKeys_->holds(*key) || keyIsAmong(inputs, *key))) {
                    continue;
                }
                inputs.push_back(keyInput(*key, true));
            }
            break;
        case Send::PressOnly:
            for (std::uint16_t key : chord) {
                inputs.push_back(keyInput(key, false));
            }
            break;
        }
        if (inputs.empty()) {
            continue;
        }
        const UINT count = static_cast<UINT>(inputs.size());
        if (heldKeys_) {
            heldKeys_->sending(inputs.data(), count);
        }
        const UINT taken = std::min(sendKeyInputs(count, inputs.data()), count);
        if (heldKeys_) {
            heldKeys_->sent(inputs.data(), count, taken, device_);
        }
    }
}

void KeyCommand::CreateKeyEvent() {
    sendChords(Send::PressAndRelease);
}

void KeyCommand::CreateKeyEvent1(int mode) {
    sendChords(mode == 1 ? Send::ReleaseOnly : Send::PressOnly);
}

int KeyCommand::execute() {
    const bool hold = cmdInfo_ && cmdInfo_->isRepeat == 1;
    if (!hold) {
        writeDebugOutput(L"CreateKeyEvent");
        CreateKeyEvent();
    } else if (cmdInfo_->released == 1) {
        writeDebugOutput(L"CreateKeyEvent1 Up");
        CreateKeyEvent1(1);
    } else {
        writeDebugOutput(L"CreateKeyEvent1 Down");
        CreateKeyEvent1(2);
    }
    return 1;
}

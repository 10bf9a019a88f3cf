#include "HeldKeys.h"

#include "KeySender.h"

#include <algorithm>

void HeldKeys::pressed(const std::vector<std::uint16_t>& keys, HANDLE device) {
    for (const std::uint16_t key : keys) {
        const bool known = std::any_of(held_.begin(), held_.end(),
                                       [key](const Held& held) { return held.key == key; });
        if (!known) {
            held_.push_back({key, device});
        }
    }
}

void HeldKeys::released(const std::vector<std::uint16_t>& keys) {
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&keys](const Held& held) {
                                   return std::find(keys.begin(), keys.end(), held.key) !=
                                          keys.end();
                               }),
                held_.end());
}

template <typename Predicate>
size_t HeldKeys::releaseWhere(Predicate shouldRelease) {
    std::vector<INPUT> ups;
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
        if (!shouldRelease(*held)) {
            continue;
        }
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = held->key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        ups.push_back(input);
    }
    if (ups.empty()) {
        return 0;
    }
    held_.erase(std::remove_if(held_.begin(), held_.end(), shouldRelease), held_.end());
    sendKeyInputs(static_cast<UINT>(ups.size()), ups.data());
    return ups.size();
}

size_t HeldKeys::releaseAll() {
    return releaseWhere([](const Held&) { return true; });
}

size_t HeldKeys::releaseDevice(HANDLE device) {
    return releaseWhere([device](const Held& held) { return held.device == device; });
}

std::vector<std::uint16_t> HeldKeys::keys() const {
    std::vector<std::uint16_t> result;
    result.reserve(held_.size());
    for (const Held& held : held_) {
        result.push_back(held.key);
    }
    return result;
}

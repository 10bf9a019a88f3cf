/*
 * Tracks the virtual keys this program has pressed and not yet released, each with the device
 * whose press sent it, so they can be released by device, all at once, or again after a refused
 * key-up. sending and sent bracket each batch of inputs: while a key-up is in flight, its key is
 * hidden from holds and from further releases. sent then applies only the inputs the system took.
 * presses_ separately keeps each device's latest button event, to tell a new press from a repeat.
 */
#include "HeldKeys.h"

#include "KeySender.h"

#include <algorithm>

namespace {

bool samePress(const ButtonEvent& a, const ButtonEvent& b) {
    return a.reportId == b.reportId && a.usagePage == b.usagePage && a.usage == b.usage &&
           a.buttonCode == b.buttonCode;
}

} // namespace

// A key already held keeps its first device unless its key-up was refused. A new key is added with
// no key-up on its way.
void HeldKeys::pressed(const std::vector<std::uint16_t>& keys, HANDLE device) {
    for (const std::uint16_t key : keys) {
        const auto known = std::find_if(held_.begin(), held_.end(),
                                        [key](const Held& held) { return held.key == key; });
        if (known == held_.end()) {
            held_.push_back({key, device, false});
        } else if (known->releaseRefused) {
            // Still down since its key-up was refused; from now on it is this press's.
            known->device = device;
            known->releaseRefused = false;
        }
    }
}

// Drops every entry whose key is listed, whatever its device.
void HeldKeys::released(const std::vector<std::uint16_t>& keys) {
    held_.erase(std::remove_if(held_.begin(), held_.end(),
                               [&keys](const Held& held) {
                                   return std::find(keys.begin(), keys.end(), held.key) !=
                                          keys.end();
                               }),
                held_.end());
}

// Only key-up inputs in [from, to) change the flag, on every entry that has that key.
void HeldKeys::markUpOnItsWay(const INPUT* inputs, UINT from, UINT to, bool onItsWay) {
    for (UINT i = from; i < to; ++i) {
        if (!(inputs[i].ki.dwFlags & KEYEVENTF_KEYUP)) {
            continue;
        }
        for (Held& held : held_) {
            if (held.key == inputs[i].ki.wVk) {
                held.upOnItsWay = onItsWay;
            }
        }
    }
}

void HeldKeys::sending(const INPUT* inputs, UINT count) {
    markUpOnItsWay(inputs, 0, count, true);
}

void HeldKeys::sent(const INPUT* inputs, UINT count, UINT taken, HANDLE device) {
    // `taken` is clamped so it cannot run past the batch. Inputs past `taken` were never sent, so
    // their key-ups are no longer on their way.
    taken = std::min(taken, count);
    for (UINT i = 0; i < taken; ++i) {
        const KEYBDINPUT& key = inputs[i].ki;
        if (key.dwFlags & KEYEVENTF_KEYUP) {
            released({key.wVk});
        } else {
            pressed({key.wVk}, device);
        }
    }
    markUpOnItsWay(inputs, taken, count, false);
}

bool HeldKeys::holds(std::uint16_t key) const {
    return std::any_of(held_.begin(), held_.end(),
                       [key](const Held& held) { return held.key == key && !held.upOnItsWay; });
}

bool HeldKeys::pressReplacesHeld(HANDLE device, const ButtonEvent& press) {
    const auto latest = std::find_if(presses_.begin(), presses_.end(),
                                     [device](const Press& p) { return p.device == device; });
    if (latest == presses_.end()) {
        presses_.push_back({device, press});
        return true;
    }
    // The same report id, page, usage and code again returns false. Any change, or a device's
    // first press, returns true, and the event is stored either way.
    const bool repeat = samePress(latest->event, press);
    latest->event = press;
    return !repeat;
}

void HeldKeys::forgetPress(HANDLE device) {
    presses_.erase(std::remove_if(presses_.begin(), presses_.end(),
                                  [device](const Press& p) { return p.device == device; }),
                   presses_.end());
}

template <typename Predicate>
HeldKeys::Release HeldKeys::releaseWhere(Predicate shouldRelease) {
    std::vector<INPUT> ups;
    // Walks from the newest entry back, and skips keys whose key-up is already in flight so no
    // second one is sent.
    for (auto held = held_.rbegin(); held != held_.rend(); ++held) {
        if (held->upOnItsWay || !shouldRelease(*held)) {
            continue;
        }
        INPUT input = {};
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = held->key;
        input.ki.dwFlags = KEYEVENTF_KEYUP;
        ups.push_back(input);
    }
    if (ups.empty()) {
        return {};
    }
    const UINT count = static_cast<UINT>(ups.size());
    sending(ups.data(), count);
    const UINT taken = std::min(sendKeyInputs(count, ups.data()), count);
    // The device is unused because the batch holds only key-ups. The entries the system took are
    // removed, and those left behind are marked for releaseRefused to retry.
    sent(ups.data(), count, taken, nullptr);
    for (UINT i = taken; i < count; ++i) {
        for (Held& held : held_) {
            if (held.key == ups[i].ki.wVk) {
                held.releaseRefused = true;
            }
        }
    }
    return {taken, count - taken};
}

HeldKeys::Release HeldKeys::releaseAll() {
    return releaseWhere([](const Held&) { return true; });
}

HeldKeys::Release HeldKeys::releaseDevice(HANDLE device) {
    return releaseWhere([device](const Held& held) { return held.device == device; });
}

HeldKeys::Release HeldKeys::releaseRefused() {
    return releaseWhere([](const Held& held) { return held.releaseRefused; });
}

std::vector<std::uint16_t> HeldKeys::keys() const {
    std::vector<std::uint16_t> result;
    result.reserve(held_.size());
    for (const Held& held : held_) {
        result.push_back(held.key);
    }
    return result;
}

std::vector<std::uint16_t> HeldKeys::refusedKeys() const {
    std::vector<std::uint16_t> result;
    for (const Held& held : held_) {
        if (held.releaseRefused) {
            result.push_back(held.key);
        }
    }
    return result;
}

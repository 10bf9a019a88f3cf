// Synthesized keystrokes for whatever window has the keyboard focus. The key text is
// hexadecimal virtual-key codes joined by "&" (keys of one chord) and "|" (successive
// chords), for example "11&43" or "5B&44|0D".
#pragma once

#include "HeldKeys.h"
#include "Model.h"

#include <cstdint>
#include <vector>

class KeyCommand : public Command {
public:
    static constexpr int kMaxKeys = 90;

    struct KeyEntry {
        std::uint16_t key;
        std::uint16_t separator; // '&', '|', or 0 after the last key
    };

    int execute() override;
    [[nodiscard]] HRESULT setCmdInfo(CmdInfo* cmdInfo) noexcept override;

    // Where the keys a hold line presses are kept until released, and the device whose
    // report pressed them. With a ledger, a release sends the key-ups of the keys it still
    // holds only; without one nothing is kept and a release sends the whole line's key-ups.
    void keepHeldKeysIn(HeldKeys* ledger, HANDLE device) {
        heldKeys_ = ledger;
        device_ = device;
    }

    // Presses and releases each chord in one call: the downs in list order, then the ups.
    void CreateKeyEvent();
    // Mode 1: key-ups only, a chord of several keys in reverse; mode 2: key-downs only.
    void CreateKeyEvent1(int mode);

    const KeyEntry* keys() const { return keys_; }
    // The chords the key list sends, in order, each in list order.
    std::vector<std::vector<std::uint16_t>> chords() const;

private:
    enum class Send { PressAndRelease, ReleaseOnly, PressOnly };
    void sendChords(Send what);

    KeyEntry keys_[kMaxKeys] = {};
    HeldKeys* heldKeys_ = nullptr;
    HANDLE device_ = nullptr;
};

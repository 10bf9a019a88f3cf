// The keys that hold lines pressed and whose release has not come yet. A release report
// that never arrives (the session locked, the machine suspended, Zapper ended, the remote
// unplugged in the middle of a hold) would otherwise leave them down for the whole session.
#pragma once

#include "Model.h"

#include <windows.h>

#include <cstdint>
#include <vector>

class HeldKeys {
public:
    // Keys pressed by a hold line of `device`'s collection, in the order pressed. A key
    // already held keeps its place; one whose release was refused is held again, now for
    // `device`.
    void pressed(const std::vector<std::uint16_t>& keys, HANDLE device);
    // Keys whose key-up was sent: the platform has them up, whoever pressed them.
    void released(const std::vector<std::uint16_t>& keys);
    // Around one call of the sender: its key-ups are on their way from `sending` on, so that
    // a release handled while the call waits (a message the platform delivers to the thread
    // in the middle of SendInput, as Wine does while a low-level hook runs) does not send them
    // a second time. `sent` then takes what the platform took of the `count` inputs: the first
    // `taken` (a sender takes the inputs of a call in order, and stops at the first it cannot
    // insert); the key-ups it did not take are held again.
    void sending(const INPUT* inputs, UINT count);
    void sent(const INPUT* inputs, UINT count, UINT taken, HANDLE device);
    // Whether `key` is down by a hold line and no key-up of it is on its way.
    bool holds(std::uint16_t key) const;

    // A press report of `device`. A report of a collection replaces what it reported before:
    // true when the press is another button than the device's latest press, so that the keys
    // held for the device are to go up before it runs; false for a repeat of the same press.
    [[nodiscard]] bool pressReplacesHeld(HANDLE device, const ButtonEvent& press);
    // The device reported that its button went up, or it went away: no press of it is down.
    void forgetPress(HANDLE device);

    struct Release {
        size_t sent = 0; // key-ups the platform took: those keys are forgotten
        size_t kept = 0; // key-ups it refused: those keys stay, to be released again
    };
    // Sends the key-ups of every held key, of those `device` pressed, or of those whose
    // earlier release was refused, last pressed first, in one call. What the platform took
    // is forgotten; the rest is kept and marked as refused.
    Release releaseAll();
    Release releaseDevice(HANDLE device);
    Release releaseRefused();

    bool empty() const { return held_.empty(); }
    std::vector<std::uint16_t> keys() const;
    // Keys whose release the platform refused, in the order pressed.
    std::vector<std::uint16_t> refusedKeys() const;

private:
    struct Held {
        std::uint16_t key;
        HANDLE device;
        bool releaseRefused;
        bool upOnItsWay = false; // its key-up is being sent
    };
    struct Press {
        HANDLE device;
        ButtonEvent event;
    };
    template <typename Predicate>
    Release releaseWhere(Predicate shouldRelease);
    void markUpOnItsWay(const INPUT* inputs, UINT from, UINT to, bool onItsWay);

    std::vector<Held> held_;
    std::vector<Press> presses_;
};

// The keys that hold lines pressed and whose release has not come yet. A release report
// that never arrives (the session locked, the machine suspended, Zapper ended, the remote
// unplugged in the middle of a hold) would otherwise leave them down for the whole session.
#pragma once

#include <windows.h>

#include <cstdint>
#include <vector>

class HeldKeys {
public:
    // Keys pressed by a hold line of `device`'s collection, in the order pressed. A key
    // already held keeps its place.
    void pressed(const std::vector<std::uint16_t>& keys, HANDLE device);
    // Keys whose key-up was sent: the platform has them up, whoever pressed them.
    void released(const std::vector<std::uint16_t>& keys);

    // Sends the key-ups of every held key, or of those `device` pressed, last pressed first,
    // in one call, and forgets them. Returns how many keys were released.
    size_t releaseAll();
    size_t releaseDevice(HANDLE device);

    bool empty() const { return held_.empty(); }
    std::vector<std::uint16_t> keys() const;

private:
    struct Held {
        std::uint16_t key;
        HANDLE device;
    };
    template <typename Predicate>
    size_t releaseWhere(Predicate shouldRelease);

    std::vector<Held> held_;
};

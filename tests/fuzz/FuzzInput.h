// Turning a fuzzer's bytes into the inputs the parsers see, and failing loudly when an
// invariant does not hold (the fuzzer keeps the input that made it fail).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: invariant failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                          \
        }                                                                                          \
    } while (0)

namespace fuzz {

// Reads the input front to back.
class Input {
public:
    Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    std::size_t left() const { return size_ - used_; }

    std::uint8_t byte() { return used_ < size_ ? data_[used_++] : 0; }

    // UTF-16 code units, little-endian, as registry text holds them, up to the next zero unit
    // (consumed) or the end: text as a C string would end it.
    std::wstring wideToZero() {
        std::wstring text;
        while (left() >= 2) {
            const wchar_t unit = nextUnit();
            if (unit == 0) {
                break;
            }
            text.push_back(unit);
        }
        return text;
    }

    const std::uint8_t* rest(std::size_t& count) {
        count = left();
        const std::uint8_t* start = data_ + used_;
        used_ = size_;
        return start;
    }

private:
    wchar_t nextUnit() {
        const wchar_t unit = static_cast<wchar_t>(data_[used_] | (data_[used_ + 1] << 8));
        used_ += 2;
        return unit;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t used_ = 0;
};

} // namespace fuzz

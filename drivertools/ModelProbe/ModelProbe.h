// ModelProbe: asks the platform driver one fixed question (function 0xFE00, item 0x61) and
// tells by its exit code whether the driver answered it: 1 when it did, 0 when the driver is
// absent or refused. No arguments, no output, no debug log.
#pragma once

#include "PlatformRequest.h"

#include <cstdint>

namespace modelprobe {

using platformdriver::kDevicePath;
using platformdriver::kFunctionQuery;
using platformdriver::kRequestCode;
using platformdriver::RequestBlock;

inline constexpr std::uint32_t kItemQueried = 0x61;
// Set in answer word 0 when the driver refused.
inline constexpr std::uint32_t kRefusedBit = 0x8000;

inline constexpr int kExitAnswered = 1;
inline constexpr int kExitNotAnswered = 0;

[[nodiscard]] RequestBlock queryRequest() noexcept;

// The driver answered when the call itself succeeded and bit 15 of answer word 0 is clear;
// nothing else of the answer counts, not even the number of bytes returned.
[[nodiscard]] bool answered(bool callSucceeded, const RequestBlock& answer) noexcept;

// The whole run: opens the device, asks, and gives the exit code.
[[nodiscard]] int probe() noexcept;

} // namespace modelprobe

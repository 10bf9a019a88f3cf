// Scripts the platform driver stand-in from user mode (tests): the answer to each function and
// item, failed calls, short answers, whether \\.\PLTSVC exists; and reads back every request
// the device received with the open mode of its handle. Talks to the device through
// \\.\KestrelPltSim, which stays while \\.\PLTSVC is absent.
#pragma once

#include "DeviceChannel.h"
#include "PltSvcSimControl.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace pltsim {

using Block = std::array<std::uint32_t, PLTSVC_BLOCK_WORDS>;

// How the device answers requests with this function and item (words 0 and 1).
struct Answer {
    std::uint32_t function = 0;
    std::uint32_t item = 0;
    std::uint32_t status = 0; // answer word 0
    std::uint32_t value = 0;  // answer word 2
    LONG callStatus = 0;      // an NTSTATUS the call fails with instead; 0 answers
    std::uint32_t byteCount = PLTSVC_BLOCK_SIZE;
};

struct OpenMode {
    bool accessShown = false; // Wine passes no desired access to the driver
    std::uint32_t desiredAccess = 0;
    std::uint32_t shareAccess = 0;
};

struct Request {
    std::optional<OpenMode> openMode; // empty when the open is not in the log
    std::uint32_t code = 0;
    std::uint32_t inLength = 0;
    std::uint32_t outLength = 0;
    Block words{}; // the input block as the device received it
};

struct Log {
    std::uint32_t openCount = 0;
    std::uint32_t requestCount = 0; // requests.size() unless the log overflowed
    std::vector<OpenMode> opens;    // the first PLTSIM_MAX_OPENS
    std::vector<Request> requests;  // the first PLTSIM_MAX_REQUESTS
};

// The calls return a Win32 error code, ERROR_SUCCESS when the device took the control.
class Controller {
public:
    // Not valid() when the stand-in driver does not run; openError() tells why.
    static Controller open() noexcept;

    bool valid() const noexcept { return device_.isOpen(); }
    DWORD openError() const noexcept { return openError_; }

    // No answers scripted, the log emptied, \\.\PLTSVC present.
    [[nodiscard]] DWORD reset() const noexcept;
    [[nodiscard]] DWORD setAnswer(const Answer& answer) const noexcept;
    [[nodiscard]] DWORD setPresent(bool present) const noexcept;
    [[nodiscard]] DWORD readLog(Log& log) const noexcept;

private:
    simdev::DeviceChannel device_;
    DWORD openError_ = ERROR_SUCCESS;
};

} // namespace pltsim

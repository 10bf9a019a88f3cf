/*
 * Implements the illumination toggle: switchIllumination either posts the registered message to
 * the running program or opens the driver device and sends requests in a fixed order: begin, read,
 * write, end. Each request goes through send, which turns the device call into a CallResult;
 * beginAccepted, readFailed and toggledSetting then judge the answers. The write is skipped when
 * the read failed, but end is sent whenever begin was accepted.
 */
#include "Dimmer.h"

#include "UniqueHandle.h"

namespace dimmer {

namespace {

constexpr std::uint32_t kStatusMask = 0xFFFF;
constexpr unsigned kStatusHighByteShift = 8;
constexpr unsigned kAnswerHighWordShift = 16;
// Word 0 carries the function in a request and the status in an answer.
constexpr int kWordStatus = platformdriver::kWordFunction;
using platformdriver::kWordValue;

CallResult send(const UniqueFileHandle& device, const RequestBlock& request) noexcept {
    // Copied because DeviceIoControl takes a writable input buffer; the answer starts zeroed.
    RequestBlock input = request;
    RequestBlock answer = {};
    DWORD returned = 0;
    const BOOL succeeded = ::DeviceIoControl(device.get(), kRequestCode, &input, sizeof input,
                                             &answer, sizeof answer, &returned, nullptr);
    return callResult(succeeded != FALSE, returned, answer);
}

} // namespace

RequestBlock makeRequest(std::uint32_t function, std::uint32_t item, std::uint32_t value) noexcept {
    return RequestBlock{{function, item, value, 0, 0, 0}};
}

CallResult callResult(bool callSucceeded, DWORD bytesReturned,
                      const RequestBlock& answer) noexcept {
    CallResult result;
    if (callSucceeded && bytesReturned == sizeof(RequestBlock)) {
        // Example: answer word 0 of 0x00018105 gives status 0x8105; the high 16 bits stay in the
        // stored answer for readFailed.
        result.status = answer.words[kWordStatus] & kStatusMask;
        result.answer = answer;
    }
    return result;
}

bool beginAccepted(std::uint32_t status) noexcept {
    // Example: 0x8105 >> 8 is 0x81 and proceeds; kFailedCallStatus 0x44 shifts to 0 but is itself
    // nonzero, so it does not.
    return status == 0 || (status >> kStatusHighByteShift) == kBeginProceedHighByte;
}

bool readFailed(const RequestBlock& readAnswer) noexcept {
    return (readAnswer.words[kWordStatus] >> kAnswerHighWordShift) != 0;
}

std::uint32_t toggledSetting(const RequestBlock& readAnswer) noexcept {
    // Example: a read setting of 0 writes 1; any nonzero setting, such as 3, writes 0.
    return readAnswer.words[kWordValue] == 0 ? 1 : 0;
}

int switchIllumination() noexcept {
    if (const HWND program = ::FindWindowW(kProgramWindowClass, kProgramWindowName)) {
        // The program switches the light itself; the driver stays untouched.
        if (const UINT message = ::RegisterWindowMessageW(kSwitchMessage)) {
            ::PostMessageW(program, message, 0, 0);
        }
        return kExitNothingToggled;
    }

    // Read access and no sharing: nobody else is to open the device while the setting is
    // toggled, where the driver holds openers to their share modes.
    const UniqueFileHandle device(::CreateFileW(kDevicePath, GENERIC_READ, 0, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device) {
        return kExitNothingToggled;
    }
    if (!beginAccepted(send(device, makeRequest(kFunctionBegin, 0, 0)).status)) {
        return kExitNothingToggled;
    }
    const CallResult read = send(device, makeRequest(kFunctionRead, kItemIllumination, 0));
    if (!readFailed(read.answer)) {
        // Whatever the write answers, the toggle was attempted.
        static_cast<void>(send(
            device, makeRequest(kFunctionWrite, kItemIllumination, toggledSetting(read.answer))));
    }
    // End follows every accepted begin, whatever the read and write answered.
    static_cast<void>(send(device, makeRequest(kFunctionEnd, 0, 0)));
    return kExitToggleAttempted;
}

} // namespace dimmer

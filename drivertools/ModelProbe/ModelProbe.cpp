/*
 * Runs the driver probe: probe opens the device for reading and writing with sharing, sends the
 * single request that queryRequest builds, and lets answered decide the exit code from the call's
 * success and the refusal bit.
 */
#include "ModelProbe.h"

#include "UniqueHandle.h"

namespace modelprobe {

RequestBlock queryRequest() noexcept {
    return RequestBlock{{kFunctionQuery, kItemQueried, 0, 0, 0, 0}};
}

bool answered(bool callSucceeded, const RequestBlock& answer) noexcept {
    // Example: answer word 0 of 0x8001 is a refusal; 0x0001 counts as answered.
    return callSucceeded && (answer.words[platformdriver::kWordFunction] & kRefusedBit) == 0;
}

int probe() noexcept {
    const UniqueFileHandle device(::CreateFileW(kDevicePath, GENERIC_READ | GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device) {
        return kExitNotAnswered;
    }
    RequestBlock request = queryRequest();
    RequestBlock answer = {};
    DWORD returned = 0;
    const BOOL succeeded = ::DeviceIoControl(device.get(), kRequestCode, &request, sizeof request,
                                             &answer, sizeof answer, &returned, nullptr);
    return answered(succeeded != FALSE, answer) ? kExitAnswered : kExitNotAnswered;
}

} // namespace modelprobe

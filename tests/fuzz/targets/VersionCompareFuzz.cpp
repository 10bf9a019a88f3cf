// Two settings versions, machine and user, each any text of the value's 63 characters or more.
#include "CmdSetting.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::wstring machine = input.wideToZero();
    const std::wstring user = input.wideToZero();
    const int forward = CmdSetting::VersionCompare(machine.c_str(), user.c_str());
    FUZZ_CHECK(forward == 1 || forward == 0 || forward == -1);
    FUZZ_CHECK(CmdSetting::VersionCompare(user.c_str(), machine.c_str()) == -forward);
    FUZZ_CHECK(CmdSetting::VersionCompare(machine.c_str(), machine.c_str()) == 0);
    return 0;
}

// Two settings versions, machine and user, each any text of the value's 63 characters or more.
#include "VersionCompare.h"
#include "FuzzInput.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::wstring machine = input.wideToZero();
    const std::wstring user = input.wideToZero();
    const int forward = compareSettingsVersions(machine.c_str(), user.c_str());
    FUZZ_CHECK(forward == 1 || forward == 0 || forward == -1);
    FUZZ_CHECK(compareSettingsVersions(user.c_str(), machine.c_str()) == -forward);
    FUZZ_CHECK(compareSettingsVersions(machine.c_str(), machine.c_str()) == 0);
    return 0;
}

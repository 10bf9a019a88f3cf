/*
 * Checks the table's names and data: a switch is found by substring, a set turns on by its first
 * byte, and the policy needs exactly one four-byte REG_DWORD.
 */
#include "TableRules.h"

#include <cstring>
#include <cwchar>

bool isSetSwitchName(const wchar_t* name) noexcept {
    return std::wcsstr(name, kSetSwitchMark) != nullptr;
}

bool isActiveSetSwitch(const wchar_t* name, const BYTE* data, size_t size) noexcept {
    // The size test comes before the first byte is read, so empty data counts as off.
    return isSetSwitchName(name) && size > 0 && data[0] == 1;
}

bool isMachineTableOnly(DWORD type, const BYTE* data, size_t size) noexcept {
    DWORD number = 0;
    if (type != REG_DWORD || size != sizeof(number) || !data) {
        return false;
    }
    // Copying avoids reading a DWORD through a byte pointer that may not be aligned.
    std::memcpy(&number, data, sizeof(number));
    return number == kMachineTableOnlyOn;
}

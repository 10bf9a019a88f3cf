#include "TableRules.h"

#include <cwchar>

bool isSetSwitchName(const wchar_t* name) noexcept {
    return std::wcsstr(name, kSetSwitchMark) != nullptr;
}

bool isActiveSetSwitch(const wchar_t* name, const BYTE* data, size_t size) noexcept {
    return isSetSwitchName(name) && size > 0 && data[0] == 1;
}

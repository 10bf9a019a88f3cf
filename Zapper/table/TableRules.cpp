#include "TableRules.h"

#include <cwchar>

bool isActiveSetSwitch(const wchar_t* name, const BYTE* data, size_t size) noexcept {
    return std::wcsstr(name, kSetSwitchMark) != nullptr && size > 0 && data[0] == 1;
}

#include "TablePolicy.h"

#include "TableRules.h"
#include "UniqueHandle.h"

bool machineTableOnlyPolicy() noexcept {
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperPolicyKey, 0, KEY_QUERY_VALUE | KEY_WOW64_64KEY,
                        key.put()) != ERROR_SUCCESS) {
        return false;
    }
    // One byte more than a number, so that longer data reads as too long, not as a number.
    BYTE data[sizeof(DWORD) + 1] = {};
    DWORD size = sizeof(data);
    DWORD type = REG_NONE;
    if (::RegQueryValueExW(key.get(), kMachineTableOnly, nullptr, &type, data, &size) !=
        ERROR_SUCCESS) {
        return false;
    }
    return isMachineTableOnly(type, data, size);
}

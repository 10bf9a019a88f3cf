// The comparison of two dotted settings versions: plain text work, apart from the registry
// store, so that it builds and is fuzzed on its own.
#include "VersionCompare.h"

#include "DebugLog.h"

#include <cstdlib>
#include <cwchar>
#include <string>

int compareSettingsVersions(const wchar_t* machineVersion, const wchar_t* userVersion) {
    LOG_SCOPE(L"CmdSetting::VersionCompare");
    int machineParts[4] = {};
    int userParts[4] = {};
    // A null version reads as empty, so all its parts become 0. For example, null against "1"
    // gives -1.
    const wchar_t* machineRest = machineVersion ? machineVersion : L"";
    const wchar_t* userRest = userVersion ? userVersion : L"";
    // Splits off the next part at "."; parts beyond the fourth are ignored.
    auto nextPart = [](const wchar_t*& rest, std::wstring& part) {
        const wchar_t* dot = std::wcschr(rest, L'.');
        if (dot) {
            part.assign(rest, dot);
            rest = dot + 1;
        } else {
            part.assign(rest);
            rest += part.size();
        }
    };
    for (int index = 0; index < 4; ++index) {
        std::wstring machinePart;
        std::wstring userPart;
        nextPart(machineRest, machinePart);
        nextPart(userRest, userPart);
        LOG_INF(L"Token : LM [%s] CU [%s]", machinePart.c_str(), userPart.c_str());
        // _wtoi reads only leading digits and gives 0 for text without any, so "3.x" equals "3.0".
        machineParts[index] = _wtoi(machinePart.c_str());
        userParts[index] = _wtoi(userPart.c_str());
    }
    int result = 0;
    // The leftmost part that differs decides, compared as numbers. For example, "3.2" against
    // "3.10" gives -1, since 2 < 10.
    for (int index = 0; index < 4 && result == 0; ++index) {
        LOG_INF(L"Index [%d] LocalVersion[%d] CurrentVersion[%d]", index, machineParts[index],
                userParts[index]);
        if (machineParts[index] > userParts[index]) {
            LOG_INF(L"Index [%d] LocalVersion[%d]is larger than CurrentVersion[%d]", index,
                    machineParts[index], userParts[index]);
            result = 1;
        } else if (machineParts[index] < userParts[index]) {
            LOG_INF(L"Index [%d] LocalVersion[%d]is less than CurrentVersion[%d]", index,
                    machineParts[index], userParts[index]);
            result = -1;
        }
    }
    LOG_INF(L"Compare result : %d", result);
    return result;
}

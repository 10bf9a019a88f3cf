/*
 * Looks machine ids up in a numbered section list of an ini file. lookupInList reads Section001,
 * Section002, ... until it finds the id or reads 0. isListedMachine and deriveMachineListed chain
 * the manufacturer lookup before the machine lookup. identifyMachine reads both ids from the
 * hardware library first.
 */
#include "MachineTable.h"

#include "BridgeCall.h"
#include "ProgramFolder.h"
#include "SysBridgeHelper.h"

#include <cwchar>

int machineListed = 0;

namespace {

HRESULT lookupInList(WORD id, const wchar_t* sectionFormat, const wchar_t* key,
                     const wchar_t* iniPath) {
    if (id == 0) {
        // 1 is not a failure for FAILED, so an id of 0 passes the manufacturer test.
        return 1;
    }
    if (!iniPath || *iniPath == L'\0') {
        return E_FAIL;
    }
    // Example: Manufacture001 holds 5 and Manufacture002 lacks the key; id 5 gives S_OK at number
    // 1, and id 7 reads 0 at number 2 and gives E_FAIL.
    for (unsigned number = 1;; ++number) {
        wchar_t section[32] = {};
        _snwprintf(section, 31, sectionFormat, number);
        const UINT listed = ::GetPrivateProfileIntW(section, key, 0, iniPath);
        if (listed == 0) {
            return E_FAIL;
        }
        if (listed == id) {
            return S_OK;
        }
    }
}

} // namespace

HRESULT lookupManufacturer(WORD id, const wchar_t* iniPath) noexcept {
    return lookupInList(id, L"Manufacture%03u", L"ManufactureID", iniPath);
}

HRESULT lookupMachine(WORD id, int& listed, const wchar_t* iniPath) noexcept {
    const HRESULT result = lookupInList(id, L"MACHINE%03u", L"MachineID", iniPath);
    if (result == S_OK) {
        listed = 1;
    }
    return result;
}

void machineTablePath(wchar_t (&path)[MAX_PATH]) {
    // An unknown folder leaves the path empty, which reads like a missing file.
    (void)makeProgramFilePath(path, L"ConfigInfo.ini");
}

bool isListedMachine(WORD manufacturerId, WORD machineId, const wchar_t* iniPath) {
    if (FAILED(lookupManufacturer(manufacturerId, iniPath))) {
        return false;
    }
    // A machine id of 0 returns 1 but leaves listed at 0, so the machine is not listed.
    int listed = 0;
    (void)lookupMachine(machineId, listed, iniPath); // the flag tells it all
    return listed == 1;
}

void deriveMachineListed(WORD manufacturerId, WORD machineId, const wchar_t* iniPath) {
    if (FAILED(lookupManufacturer(manufacturerId, iniPath))) {
        // On a manufacturer miss, machineListed keeps its earlier value.
        return;
    }
    int listed = 0;
    (void)lookupMachine(machineId, listed, iniPath); // the flag tells it all
    machineListed = listed;
}

MachineModel identifyMachine(SysBridgeHelper& bridge, const wchar_t* iniPath) {
    MachineModel machine;
    // The BOOL each export returns is not checked; an id the call leaves untouched stays 0.
    if (bridge.SYSBRIDGE_GetManufactureID) {
        callBridge(bridge.SYSBRIDGE_GetManufactureID, &machine.manufacturerId);
    }
    if (bridge.SYSBRIDGE_GetMachineID) {
        callBridge(bridge.SYSBRIDGE_GetMachineID, &machine.machineId);
    }
    machine.listed = isListedMachine(machine.manufacturerId, machine.machineId, iniPath);
    return machine;
}

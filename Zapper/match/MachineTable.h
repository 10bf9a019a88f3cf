// The machine models that some behaviours depend on, listed in "ConfigInfo.ini" beside the
// program: manufacturer ids in sections Manufacture001, Manufacture002, ... (key
// "ManufactureID") and machine ids in MACHINE001, MACHINE002, ... (key "MachineID"). Each
// list ends at the first section whose value is missing or 0.
#pragma once

#include <windows.h>

class SysBridgeHelper;

// Set once while the main window initialises: the machine's ids are listed.
extern int machineListed;

// 1 when the id is 0 (nothing looked up), 0 when listed, E_FAIL when the list ends without it.
[[nodiscard]] HRESULT lookupManufacturer(WORD id, const wchar_t* iniPath) noexcept;
// The same; `listed` becomes 1 only when the id is listed.
[[nodiscard]] HRESULT lookupMachine(WORD id, int& listed, const wchar_t* iniPath) noexcept;

// "ConfigInfo.ini" in the folder of the running program.
void machineTablePath(wchar_t (&path)[MAX_PATH]);

// Whether the table at `iniPath` lists the machine: its manufacturer id is listed or 0, and
// its machine id is listed.
[[nodiscard]] bool isListedMachine(WORD manufacturerId, WORD machineId, const wchar_t* iniPath);

// Derives machineListed from the two ids as the main window does at start.
void deriveMachineListed(WORD manufacturerId, WORD machineId, const wchar_t* iniPath);

// The machine as the hardware library reports it, and whether the machine table lists it.
struct MachineModel {
    WORD manufacturerId = 0; // 0 when the library or its export is missing
    WORD machineId = 0;
    bool listed = false;
};

// Reads the manufacturer id, then the machine id, through `bridge` (a library not loaded
// reads 0 for both) and looks them up in the table at `iniPath`.
[[nodiscard]] MachineModel identifyMachine(SysBridgeHelper& bridge, const wchar_t* iniPath);

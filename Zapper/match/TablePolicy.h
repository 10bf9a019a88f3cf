// The machine's policy on the button table, as it stands now (TableRules.h names it): read by
// Zapper's store at its start, and by whatever explains the table Zapper loads.
#pragma once

// True when "MachineTableOnly" under HKEY_LOCAL_MACHINE\SOFTWARE\Policies\KESTREL\Zapper, in the
// 64-bit view, is a REG_DWORD 1. Anything else, a missing key or value included, is false.
[[nodiscard]] bool machineTableOnlyPolicy() noexcept;

// The comparison of two dotted settings versions ("3.1.0.12"), part by part as numbers: plain
// text work, so that the store, the checker and the fuzz build share it.
#pragma once

// 1 when the machine version is newer, -1 when the user version is, 0 when equal.
int compareSettingsVersions(const wchar_t* machineVersion, const wchar_t* userVersion);

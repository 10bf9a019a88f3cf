// The button table as a machine's registry holds it, read into the checker's form through
// the same registry view as Zapper's (a 32-bit program's default view).
#pragma once

#include "TableSource.h"

namespace tablecheck {

// Reads the key `path` of `hive` with everything below it; `hiveName` ("HKLM", "HKCU")
// begins the places of findings. False, with `problem` set, when the key does not open.
[[nodiscard]] bool readRegistryTable(HKEY hive, const std::wstring& hiveName,
                                     const std::wstring& path, Key& root, std::wstring& problem);

} // namespace tablecheck

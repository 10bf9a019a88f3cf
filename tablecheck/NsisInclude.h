// The table's registry writes as an include of the installer script: one macro that writes
// the machine values, the set switches and every line below a root key the script names.
#pragma once

#include "TableSource.h"

#include <string>

namespace tablecheck {

// `macroName` is the macro the script inserts with the root key as its one argument;
// `source` is named in the include's first line.
std::wstring nsisInclude(const Key& root, const std::wstring& macroName,
                         const std::wstring& source);

} // namespace tablecheck

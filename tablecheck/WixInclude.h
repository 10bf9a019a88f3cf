// The table's registry writes as an include of the Windows Installer package's source: one
// RegistryValue element per value of the root and of each set, for the component that writes
// the machine's master.
#pragma once

#include "TableSource.h"

#include <string>

namespace tablecheck {

// `rootKey` is the master's key below HKEY_LOCAL_MACHINE; `source` is named in the include's
// comment. Every name and text reaches the registry exactly as the table has it, escaped for
// XML, for the package compiler's preprocessor and for the installer's formatted text. False,
// with `problem` naming the first, when one holds a character that XML cannot carry.
[[nodiscard]] bool wixInclude(const Key& root, const std::wstring& rootKey,
                              const std::wstring& source, std::wstring& include,
                              std::wstring& problem);

} // namespace tablecheck

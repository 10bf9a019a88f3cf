// The table's registry writes as an include of the installer script: one macro that writes
// the machine values, the set switches and every line below a root key the script names.
#pragma once

#include "TableSource.h"

#include <string>
#include <vector>

namespace tablecheck {

// The set names, value names and texts that the installer's compiler would not take as
// written, each an error naming where it stands: a control character (a bare carriage return
// ends the script's line, and what follows it is read as script), or "${", "$%" or "$\", which
// the compiler's preprocessor expands even after the escape "$$". No include is written while
// there is one.
std::vector<Finding> nsisFindings(const Key& root);

// `macroName` is the macro the script inserts with the root key as its one argument;
// `source` is named in the include's first line. For a table without nsisFindings.
std::wstring nsisInclude(const Key& root, const std::wstring& macroName,
                         const std::wstring& source);

} // namespace tablecheck

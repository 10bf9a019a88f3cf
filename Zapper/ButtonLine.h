// One button line of the table as the registry holds it, parsed into a ButtonInfo and its
// CmdInfo records: the button's name, code, usage page and usage, then records of eight
// fields each. Plain text work, apart from the registry store.
#pragma once

#include "Model.h"

#include <string>

// Parses one button line into `button`; false when the line is to be dropped (empty, a quote
// without its closing quote, no record, a text field longer than its record field).
[[nodiscard]] bool parseButtonLine(const std::wstring& line, ButtonInfo& button);

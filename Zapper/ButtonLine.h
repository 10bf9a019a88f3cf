// One button line of the table as the registry holds it, parsed into a ButtonInfo and its
// CmdInfo records: the button's name, code, usage page and usage, then records of eight
// fields each. Plain text work, apart from the registry store.
#pragma once

#include "Model.h"

#include <string>
#include <string_view>

// A number field: hexadecimal without prefix, read as the format "%X" reads it (blanks, a
// sign and a "0x" skipped; too large a number saturates); empty or not hexadecimal reads as 0.
[[nodiscard]] DWORD readHexField(std::wstring_view field) noexcept;
[[nodiscard]] DWORD readHexField(const wchar_t* field) noexcept;

// Parses one button line into `button`; false when the line is to be dropped (empty, a quote
// without its closing quote, no record, a text field longer than its record field).
[[nodiscard]] bool parseButtonLine(std::wstring_view line, ButtonInfo& button);

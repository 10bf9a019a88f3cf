// One button line of the table as the registry holds it, parsed into a ButtonInfo and its
// CmdInfo records: the button's name, code, usage page and usage, then records of eight
// fields each. Plain text work, apart from the registry store.
#pragma once

#include "Model.h"

#include <array>
#include <string>
#include <string_view>
#include <vector>

// Why a line is dropped.
enum class LineFault {
    none,
    empty,
    unclosedQuote,         // a quoted field without its closing quote
    noRecord,              // the four button fields and nothing after them
    conditionParamTooLong, // a condition text longer than its record field
    cmdParamTooLong,       // a command text longer than its record field
    noMemory,
};

// Positions in a line, as the field reader splits it.
constexpr size_t kButtonFields = 4; // name, button code, usage page, usage
constexpr size_t kRecordFields = 8;
enum ButtonField : size_t { kNameField, kCodeField, kPageField, kUsageField };
enum RecordField : size_t {
    kOSTypeField,
    kReservedField,
    kConditionField,
    kConditionModeField,
    kConditionParamField,
    kDelayField,
    kCmdTypeField,
    kCmdParamField,
};

// The raw texts of a line's fields. After a fault, what was read before it: for a fault in
// a record, `records` ends with that record, its fields read so far and the rest empty.
struct LineFields {
    std::array<std::wstring, kButtonFields> button;
    std::vector<std::array<std::wstring, kRecordFields>> records;
};

// A line's verdict: the fault, and for a fault in a record that record's index (a fault in
// the button fields, or of the whole line, has none).
struct LineVerdict {
    LineFault fault = LineFault::none;
    size_t record = kNoRecord;
    static constexpr size_t kNoRecord = static_cast<size_t>(-1);
};

// Splits a line into its fields with the table's field reader; the record capacities are
// not judged here.
[[nodiscard]] LineVerdict splitButtonLine(const std::wstring& line, LineFields& fields);

// Parses one button line into `button`; a fault when the line is to be dropped (empty, a
// quote without its closing quote, no record, a text field longer than its record field).
[[nodiscard]] LineVerdict readButtonLine(std::wstring_view line, ButtonInfo& button);
[[nodiscard]] inline bool parseButtonLine(std::wstring_view line, ButtonInfo& button) {
    return readButtonLine(line, button).fault == LineFault::none;
}

// Whether the line's first field, read as a fresh reader reads it, is the name that machines
// listed in the machine table skip (kContentsSelectName, in any case).
[[nodiscard]] bool isContentsSelectLine(std::wstring_view line);

// A number field: hexadecimal without prefix, read as the format "%X" reads it (blanks, a
// sign and a "0x" skipped; too large a number saturates; only ASCII digits and letters count,
// so a digit of another script or a full-width one ends the number); empty or not
// hexadecimal reads as 0.
[[nodiscard]] DWORD readHexField(std::wstring_view field) noexcept;
[[nodiscard]] DWORD readHexField(const wchar_t* field) noexcept;

// A digit of base 16 in ASCII; -1 for anything else. Not iswxdigit: the Windows runtime
// counts the full-width digits and letters as hexadecimal digits too.
[[nodiscard]] int asciiHexDigit(wchar_t c) noexcept;

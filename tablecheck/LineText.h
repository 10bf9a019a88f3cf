// A line's facts in words: the listing and the explanation say the same of the same line.
#pragma once

#include "ButtonLine.h"
#include "LineCheck.h"

#include <string>

namespace tablecheck {

// The fields as the table guide names them.
constexpr const wchar_t* kButtonFieldNames[kButtonFields] = {L"NAME", L"CODE", L"PAGE", L"USAGE"};
constexpr const wchar_t* kRecordFieldNames[kRecordFields] = {
    L"OSTYPE",         L"RESERVED", L"CONDITION", L"MODE",
    L"CONDITIONPARAM", L"DELAY",    L"CMDTYPE",   L"CMDPARAM"};

// A number as the table writes it: hexadecimal without "0x" ("1F4").
std::wstring tableNumber(DWORD value);
// The collection of a usage page and usage in words: "the Media Center buttons"; empty for
// one Zapper does not receive.
std::wstring collectionName(DWORD usagePage, DWORD usage);
// The collections Zapper receives, as the table writes them: "FFBC,88 (the Media Center
// buttons), C,1 (the consumer controls) or FF00,1 (the maker's buttons)".
std::wstring collectionsText();

// Why Zapper drops a line: "record 1: CMDPARAM has 180 characters, over the limit of 179".
std::wstring dropText(const LineDrop& drop);
// "button 0x000C/0x0001 code 0x00B0"
std::wstring buttonText(const ButtonInfo& button);
// "a window of class "CLASS" titled "TITLE"", without the parts that are empty.
std::wstring windowName(const std::wstring& className, const std::wstring& title);
// When a line applies, from its first record: "always", "the first optical drive holds a
// DVD-Video disc", ...
std::wstring conditionText(const CmdInfo& first);
// What a record does, after its delay: "after 500 ms, run Tunerdesk.exe from Zapper's folder
// with "/tv"".
std::wstring recordText(const CmdInfo& record, const RecordFacts& facts);

} // namespace tablecheck

// A line's facts in words: the listing and the explanation say the same of the same line.
#pragma once

#include "LineCheck.h"

#include <string>

namespace tablecheck {

// Why Zapper drops a line: "record 1: CmdParam has 180 characters, over its capacity of 179".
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

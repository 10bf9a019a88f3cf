// The findings about one record of a kept line: its condition, as the first record's decides
// whether the line applies, and its commands.
#pragma once

#include "LineCheck.h"

#include <functional>
#include <string>

namespace tablecheck {

// Receives each finding about the record; the line adds where it stands.
using FindingSink = std::function<void(FindingKind, const std::wstring&)>;

// CONDITION's bits that no condition class knows; `label` names the record ("record 1 ").
void checkConditionBits(const CmdInfo& first, const std::wstring& label, const FindingSink& find);
void checkCondition(const CmdInfo& first, const FindingSink& find);
void checkCommands(const CmdInfo& record, const RecordFacts& facts, const FindingSink& find);

// The values CONDITION and CMDTYPE take, as the table guide lists them.
std::wstring conditionsText();
std::wstring commandTypesText();

} // namespace tablecheck

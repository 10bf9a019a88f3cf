// The findings about one record of a kept line: its condition, as the first record's decides
// whether the line applies, and its commands.
#pragma once

#include "LineCheck.h"

#include <functional>
#include <string>

namespace tablecheck {

// Receives each finding about the record; the line adds where it stands.
using FindingSink = std::function<void(FindingKind, const std::wstring&)>;

void checkCondition(const CmdInfo& first, const FindingSink& find);
void checkCommands(const CmdInfo& record, const RecordFacts& facts, const FindingSink& find);

} // namespace tablecheck

// Which table the checker reads, and what it says of the machine's policy MachineTableOnly
// (TableRules.h), under which Zapper loads the machine's master instead of the user's copy.
// The table Zapper loads (--user, or no table named) follows the policy; a named file or
// --machine stays what it is, with a note. Decided from the policy as read, without the
// registry.
#pragma once

#include "TableCheck.h"

#include <string>

namespace tablecheck {

struct TableChoice {
    Source source = Source::file; // the table to read, and how to judge it
    std::wstring policyNote;      // a heading's line on the policy; empty without the policy
};

// `named`: the source of the command line; `machineTableOnly`: whether the policy holds.
TableChoice chooseTable(Source named, bool machineTableOnly);

// The heading of a table read from the registry at `where` ("HKLM\SOFTWARE\KESTREL\Zapper").
std::wstring registryTableHeading(Source source, const std::wstring& where);

} // namespace tablecheck

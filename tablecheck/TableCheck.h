// The checker: reads a button table as Zapper will, shows each set and line with its fields
// decoded, and finds what Zapper would drop, misread or never run, and what keeps Zapper from
// starting at all.
#pragma once

#include "TableSource.h"

#include <string>
#include <vector>

namespace tablecheck {

// Where the table comes from. A file and the machine's master are judged as what a user's
// first start copies; a user copy as what Zapper loads from it; the master under the machine's
// policy MachineTableOnly as what Zapper loads from it instead of the user's copy.
enum class Source { file, machine, user, machineUnderPolicy };

// Whether Zapper loads the table itself, as it stands at Zapper's start: it opens the root and
// the active sets only.
inline bool zapperLoadsIt(Source source) {
    return source == Source::user || source == Source::machineUnderPolicy;
}

// One piece of the report: a heading or one button line, what Zapper makes of it, and the
// findings about it.
struct Section {
    std::vector<std::wstring> text;
    std::vector<Finding> findings;
};

struct Report {
    std::vector<Section> sections;
    size_t activeSets = 0;
    size_t lines = 0;
    size_t errors = 0;
    size_t warnings = 0;
};

// `title` heads the report; `readFindings` are those met while reading the source.
Report checkTable(const Key& root, Source source, const std::wstring& title,
                  const std::vector<Finding>& readFindings);

// What makes Zapper end at its start with this table, before it loads any line: the findings
// of `checkTable` whose kind stops Zapper.
std::vector<Finding> startupRefusals(const Key& root, Source source);

// For a user's copy: whether Zapper's next start copies the master over it, in words.
std::wstring refreshNote(const Key& machineRoot, const Key& userRoot);

// The report as text: with `listing`, every set and line; without, the findings and the
// summary only.
std::wstring formatReport(const Report& report, bool listing);

// A key text such as "11&52|0D" as the keys it sends: "Ctrl+R, then Enter".
std::wstring describeKeys(const std::wstring& keyText);

} // namespace tablecheck

// The check of one button line: what Zapper reads from it, as facts that the listing and the
// explanation both render and decide on, and what Zapper would drop, misread or never run.
#pragma once

#include "ButtonLine.h"
#include "Model.h"
#include "RunAlternatives.h"
#include "TableSource.h"

#include <memory>
#include <string>
#include <vector>

namespace tablecheck {

// A wait the checker warns of: Zapper handles no other button meanwhile.
constexpr DWORD kLongDelayMs = 10000;

// Why Zapper drops a line: the reader's fault, the record it met it in (kNoRecord for the
// button fields or the whole line), and for a text over its field's capacity its length.
struct LineDrop {
    LineFault fault = LineFault::none;
    size_t record = LineVerdict::kNoRecord;
    size_t length = 0;
};

// What one record of a kept line is read as.
struct RecordFacts {
    DWORD conditionClasses = 0;   // Condition & kConditionClassBits; the first record's decide
    DWORD commandClasses = 0;     // dwCmdType & kCommandClassBits
    RunAlternatives alternatives; // with kRunCommandBit: the programs tried, in order
};

// One line as the checker reads it.
struct LineFacts {
    std::wstring text; // the value's text, as Zapper takes it
    std::wstring name; // the NAME field
    // The button as its fields read, also for a line Zapper drops.
    DWORD usagePage = 0;
    DWORD usage = 0;
    DWORD buttonCode = 0;
    bool contentsSelect = false;      // named so: skipped on machines the machine table lists
    LineDrop drop;                    // LineFault::none: Zapper keeps the line
    std::unique_ptr<ButtonInfo> line; // the line as Zapper loads it, when kept
    std::vector<RecordFacts> records; // one per record of `line`
    std::vector<Finding> findings;

    bool kept() const { return drop.fault == LineFault::none; }
};

// Checks one value of a set as a button line.
LineFacts checkLine(const Value& value);

// The listing's lines of a line: its name and text, then for a kept line its button and, per
// record, when it applies (first record only) and what it does.
std::vector<std::wstring> listingLines(const Value& value, const LineFacts& facts);

} // namespace tablecheck

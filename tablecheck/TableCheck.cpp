/*
 * Checks a button table against what Zapper does when it loads it, and collects the results in a
 * Report of sections. checkTable first runs checkRoot over the root's own values: version, resume
 * delay, set switches and name and data limits. checkRoot also collects the active sets. checkSets
 * then runs checkLine on each active set's lines, passes kept lines through Shadows, and lists the
 * sets that are not loaded. startupRefusals reruns the whole check and keeps only the findings
 * that stop Zapper, and refreshNote compares the master's and the copy's CurrentVersion.
 */
#include "TableCheck.h"

#include "CheckText.h"
#include "LineCheck.h"
#include "UserCopy.h"

#include <algorithm>
#include <map>
#include <memory>
#include <tuple>

namespace tablecheck {

namespace {

// Zapper's enumeration limits: the longest name, and the most bytes of data.
constexpr size_t kNameLimit = kTableNameChars - 1;
// The data limit is in bytes. For text, checkValueLimits turns it into kDataLimit /
// sizeof(wchar_t) - 1 characters, leaving room for the terminating null; a limit of 200 bytes
// would allow 99 characters.
constexpr size_t kDataLimit = kTableDataBytes;

// A root value that switches a set on by its data but not by its name: its set can never be
// active. A set is a value with a key of the same name, or a set header of a table file.
bool switchedOnWithoutMark(const Key& root, const Value& value) {
    // Three things must hold. The name lacks the switch mark, and the first data byte is 1, as
    // with a REG_DWORD of 1. Also, either a key of the same name exists, or the value comes from a
    // table file line and is not DelayAfterResume.
    return !isSetSwitchName(value.name.c_str()) && !value.data.empty() && value.data[0] == 1 &&
           (findSubkey(root, value.name) != nullptr ||
            (value.fileLine != 0 && ::lstrcmpiW(value.name.c_str(), kDelayAfterResume) != 0));
}

// A first record whose condition always holds.
bool alwaysHolds(const CmdInfo& record) {
    // Only the condition class bits count: other bits of Condition do not make a condition.
    return (record.Condition & kConditionClassBits) == 0;
}

bool sameCondition(const CmdInfo& a, const CmdInfo& b) {
    // All four fields must match, and ConditionParam is compared as text, case-sensitively.
    return a.OSType == b.OSType && a.Condition == b.Condition &&
           a.ConditionMode == b.ConditionMode &&
           std::wcscmp(a.ConditionParam, b.ConditionParam) == 0;
}

// The earlier lines of each button, for lines that can never run.
class Shadows {
public:
    // Takes over the kept line of `facts`.
    void check(LineFacts& facts, const Value& value, Section& section) {
        // `button` refers into the object moved into kept_ on the next line. Moving the unique_ptr
        // leaves the object where it is, so `button` and &first stay valid as long as this Shadows
        // lives.
        const ButtonInfo& button = *facts.line;
        kept_.push_back(std::move(facts.line));
        // Lines are grouped per button by usage page, usage and button code, so different buttons
        // never shadow each other.
        const auto id = std::make_tuple(button.usagePage, button.usage, button.buttonCode);
        const CmdInfo& first = *button.cmdInfoList.front();
        std::vector<Earlier>& earlier = lines_[id];
        // Earlier lines are compared in table order, and the first one that shadows gives the only
        // finding. A shadowed line then returns before being stored, so it shadows nothing later.
        for (const Earlier& before : earlier) {
            const std::wstring found = L"the earlier " + before.place;
            // Identical text is tested before conditions, so a duplicate is reported as a
            // duplicate even when neither line has a condition.
            if (before.text == facts.text) {
                section.findings.push_back(
                    makeFinding(FindingKind::duplicateLine, value.where,
                                L"a duplicate of " + found + L", which always wins: remove it"));
                return;
            }
            // Only the earlier line's first record decides. If this line has no condition either,
            // the advice is to remove one of them; otherwise it is to move this line before the
            // earlier one.
            if (alwaysHolds(*before.first)) {
                const bool neither = alwaysHolds(first);
                section.findings.push_back(
                    makeFinding(FindingKind::shadowedByUnconditioned, value.where,
                                L"never runs: " + found + L" for the same button has no condition" +
                                    (neither ? L" either" : L"") + L" and always wins: " +
                                    (neither ? L"remove one of them"
                                             : L"move this line before " + before.shortPlace)));
                return;
            }
            if (sameCondition(*before.first, first)) {
                section.findings.push_back(makeFinding(
                    FindingKind::shadowedBySameCondition, value.where,
                    L"never runs: " + found +
                        L" for the same button has the same condition and always wins: remove "
                        L"one of them, or give this one another condition"));
                return;
            }
        }
        // A line Zapper skips on listed machines shadows nothing there.
        if (!facts.contentsSelect) {
            // For file lines the place is "line N (name)" from placeOf. For registry values it is
            // "line name". shortPlace is used only in the "move this line before" advice.
            earlier.push_back(
                {value.fileLine ? placeOf(value) : L"line " + value.name,
                 value.fileLine ? L"line " + std::to_wstring(value.fileLine) : value.name,
                 facts.text, &first});
        }
    }

private:
    struct Earlier {
        std::wstring place;      // "line 30 (Line013)"
        std::wstring shortPlace; // "line 30"
        std::wstring text;
        const CmdInfo* first;
    };
    // Keyed by the button's tuple. Each vector keeps that button's earlier lines in table order.
    std::map<std::tuple<DWORD, DWORD, DWORD>, std::vector<Earlier>> lines_;
    std::vector<std::unique_ptr<ButtonInfo>> kept_; // the records `lines_` points to
};

// Names and data over Zapper's enumeration limits fail the whole load. `what` says what the
// value is to the person who edits the table: "the set name", "the name".
void checkValueLimits(const Value& value, Section& section, const wchar_t* what = L"the name") {
    // Counted in wchar_t units: a name of exactly kNameLimit characters passes, and one more
    // fails.
    if (value.name.size() > kNameLimit) {
        section.findings.push_back(makeFinding(
            FindingKind::nameOverLimit, value.where,
            std::wstring(what) + L" " + quoted(value.name) + L" has " +
                std::to_wstring(value.name.size()) + L" characters, over the limit of " +
                std::to_wstring(kNameLimit) + L": Zapper does not start; shorten it"));
    }
    if (value.data.size() > kDataLimit) {
        // Text values are reported in characters taken from valueText, and other types in raw
        // bytes.
        const bool text = value.type == REG_SZ || value.type == REG_EXPAND_SZ;
        const std::wstring size =
            text ? L"the line has " + std::to_wstring(valueText(value).size()) +
                       L" characters, over the limit of " +
                       std::to_wstring(kDataLimit / sizeof(wchar_t) - 1)
                 : L"the value holds " + std::to_wstring(value.data.size()) +
                       L" bytes, over the limit of " + std::to_wstring(kDataLimit);
        section.findings.push_back(makeFinding(FindingKind::dataOverLimit, value.where,
                                               size + L": Zapper does not start; shorten it"));
    }
}

// The key's own values and, with `recursive`, its subkeys' names and everything below them;
// the values of the subkeys named in `checkedElsewhere` are left to their lines. Only a copy
// of the master enumerates subkeys: loading a user's copy opens its sets by name.
void checkLimits(const Key& key, bool recursive, const std::vector<std::wstring>& checkedElsewhere,
                 Section& section) {
    // A value named like a set switch, or sharing its name with a subkey, is called "the set name"
    // in the finding.
    for (const Value& value : key.values) {
        checkValueLimits(value, section,
                         isSetSwitchName(value.name.c_str()) || findSubkey(key, value.name)
                             ? L"the set name"
                             : L"the name");
    }
    if (!recursive) {
        return;
    }
    for (const Key& subkey : key.subkeys) {
        // A set's key and its switch share the name: one name over the limit, one finding.
        const Value* sw = findValue(key, subkey.name);
        // When the switch value of the same name is also too long, the value's finding already
        // covers it, so the key adds none.
        if (subkey.name.size() > kNameLimit && !(sw && sw->name.size() > kNameLimit)) {
            section.findings.push_back(makeFinding(
                FindingKind::keyNameOverLimit, subkey.where,
                L"the set name " + quoted(subkey.name) + L" has " +
                    std::to_wstring(subkey.name.size()) + L" characters, over the limit of " +
                    std::to_wstring(kNameLimit) + L": Zapper does not start; shorten it"));
        }
        bool elsewhere = false;
        for (const std::wstring& name : checkedElsewhere) {
            // Matched case-insensitively, as registry names are compared.
            elsewhere = elsewhere || ::lstrcmpiW(name.c_str(), subkey.name.c_str()) == 0;
        }
        // A subkey checked as an active set leaves its own values to the line checks, but its
        // nested keys are still walked. Nested calls pass no names, so only the top level spares
        // anything.
        if (elsewhere) {
            for (const Key& nested : subkey.subkeys) {
                checkLimits(nested, true, {}, section);
            }
        } else {
            checkLimits(subkey, true, {}, section);
        }
    }
}

// "DelayAfterResume": Zapper reads only a 4-byte number and waits at most
// kMaxDelayAfterResumeSeconds.
void checkResumeDelay(const Value& delay, Section& heading) {
    // Without a 4-byte number Zapper does not wait at all, so only that finding is added and
    // nothing is listed.
    const std::optional<DWORD> seconds = valueNumber(delay);
    if (!seconds) {
        heading.findings.push_back(
            makeFinding(FindingKind::resumeDelayNotNumber, delay.where,
                        L"\"DelayAfterResume\" is not a 4-byte number (REG_DWORD): "
                        L"Zapper does not wait"));
        return;
    }
    // Clamped to the cap: with a cap of 30 and a value of 45, the listing shows 45 s and a wait of
    // 30 s.
    const DWORD waited = std::min(*seconds, kMaxDelayAfterResumeSeconds);
    heading.text.push_back(L"  DelayAfterResume = " + std::to_wstring(*seconds) + L" s: Zapper " +
                           L"waits " + std::to_wstring(waited) +
                           L" s before a resume's wake-up button runs");
    if (*seconds > kMaxDelayAfterResumeSeconds) {
        heading.findings.push_back(
            makeFinding(FindingKind::resumeDelayOverCap, delay.where,
                        L"\"DelayAfterResume\" " + std::to_wstring(*seconds) +
                            L" s is over Zapper's limit of " +
                            std::to_wstring(kMaxDelayAfterResumeSeconds) + L" s: Zapper waits " +
                            std::to_wstring(waited) + L" s, and handles no button meanwhile"));
    } else if (*seconds * 1000ull >= kLongDelayMs) {
        heading.findings.push_back(makeFinding(FindingKind::longResumeDelay, delay.where,
                                               L"Zapper handles no button while it waits " +
                                                   std::to_wstring(*seconds) +
                                                   L" s after a resume"));
    }
}

// The root's own values: the version, the resume delay, the set switches and the limits.
Section checkRoot(const Key& root, Source source, const std::wstring& title,
                  const std::vector<Finding>& readFindings, std::vector<const Value*>& activeSets) {
    // The heading starts with the title and the findings from reading the table, so those are
    // counted with the rest.
    Section heading;
    heading.text.push_back(title);
    heading.findings = readFindings;
    if (const Value* version = findValue(root, kCurrentVersion)) {
        heading.text.push_back(L"  CurrentVersion = " + valueText(*version));
    } else if (source == Source::machine) {
        heading.findings.push_back(
            makeFinding(FindingKind::noVersion, root.where,
                        L"no \"CurrentVersion\": every start copies the master to "
                        L"the user again"));
    }
    if (const Value* delay = findValue(root, kDelayAfterResume)) {
        checkResumeDelay(*delay, heading);
    }
    for (const Value& value : root.values) {
        // Switches that are on go into activeSets in root value order. That order is the order in
        // which sets are checked and listed.
        if (switchesSetOn(value)) {
            activeSets.push_back(&value);
        } else if (isSetSwitchName(value.name.c_str()) && findSubkey(root, value.name) &&
                   value.type != REG_DWORD) {
            heading.findings.push_back(
                makeFinding(FindingKind::setSwitchNotNumber, value.where,
                            L"the set " + quoted(value.name) +
                                L" is not active: only the number 1 switches a set on"));
        }
    }
    // neverActive suppresses the generic noActiveSet finding, because each setNeverActive finding
    // already says no set is active when that holds.
    bool neverActive = false;
    for (const Value& value : root.values) {
        if (switchedOnWithoutMark(root, value)) {
            neverActive = true;
            heading.findings.push_back(makeFinding(
                FindingKind::setNeverActive, value.where,
                L"the set " + quoted(value.name) +
                    L" is switched on, but it can never be "
                    L"active: only a set whose name contains \"" +
                    kSetSwitchMark + L"\" is" +
                    (activeSets.empty() ? L", and no set is active: no button does anything"
                                        : L"") +
                    L"; name it " + quoted(value.name + kSetSwitchMark)));
        }
    }
    if (activeSets.empty() && !neverActive) {
        heading.findings.push_back(makeFinding(
            FindingKind::noActiveSet, root.where,
            L"no set is active: no button does anything; switch a set on with \"= 1\""));
    }
    // A file or master is copied whole by a user's first start; the table Zapper loads is read
    // at its root and active sets only. The active sets' lines are judged with the lines.
    std::vector<std::wstring> lineSets;
    for (const Value* sw : activeSets) {
        lineSets.push_back(sw->name);
    }
    // A table Zapper loads directly is checked at its root only. Files and masters are copied
    // whole, so every subkey is walked, except the active sets' own values.
    checkLimits(root, !zapperLoadsIt(source), lineSets, heading);
    if (source == Source::file) {
        // Only for files, and only neighbouring pairs, compared case-insensitively. Each pair out
        // of order gets its own finding: "B" then "A" flags "A".
        for (size_t i = 1; i < activeSets.size(); ++i) {
            if (::lstrcmpiW(activeSets[i - 1]->name.c_str(), activeSets[i]->name.c_str()) > 0) {
                heading.findings.push_back(makeFinding(
                    FindingKind::setsOutOfNameOrder, activeSets[i]->where,
                    L"sets load in the order of their headers, which Windows keeps as written "
                    L"and Wine sorts by name: keep active sets in name order; move the set " +
                        quoted(activeSets[i]->name) + L" before the set " +
                        quoted(activeSets[i - 1]->name)));
            }
        }
    }
    return heading;
}

// The active sets with their lines, then the sets that are not loaded.
void checkSets(const Key& root, const std::vector<const Value*>& activeSets, Report& report) {
    // One Shadows serves all active sets, so a line can be shadowed by a line of an earlier set
    // for the same button.
    Shadows shadows;
    for (const Value* sw : activeSets) {
        Section setHeading;
        const Key* set = findSubkey(root, sw->name);
        setHeading.text.push_back(L"");
        // An active switch without a key is not counted in report.activeSets. Its finding says
        // Zapper does not start.
        if (!set) {
            setHeading.text.push_back(L"Set " + sw->name + L" (active): no lines");
            setHeading.findings.push_back(makeFinding(
                FindingKind::activeSetWithoutKey, sw->where,
                L"the active set " + quoted(sw->name) +
                    (sw->fileLine ? L" has no lines" : L" has no key of its own") +
                    L": Zapper does not start; give it a line, or switch it off with \"= 0\""));
            report.sections.push_back(std::move(setHeading));
            continue;
        }
        ++report.activeSets;
        setHeading.text.push_back(L"Set " + sw->name + L" (active): " +
                                  std::to_wstring(set->values.size()) + L" lines");
        report.sections.push_back(std::move(setHeading));
        // Every value of an active set counts as a line, kept or not. Limits are checked before
        // the line is parsed, and only kept lines take part in shadowing.
        for (const Value& value : set->values) {
            ++report.lines;
            Section section;
            checkValueLimits(value, section);
            LineFacts facts = checkLine(value);
            section.text = listingLines(value, facts);
            section.findings.insert(section.findings.end(), facts.findings.begin(),
                                    facts.findings.end());
            if (facts.kept()) {
                shadows.check(facts, value, section);
            }
            report.sections.push_back(std::move(section));
        }
    }
    // Any subkey whose switch is missing or off is listed as not loaded, and its lines are not
    // checked.
    for (const Key& set : root.subkeys) {
        const Value* sw = findValue(root, set.name);
        if (!sw || !switchesSetOn(*sw)) {
            Section inactive;
            inactive.text.push_back(L"");
            inactive.text.push_back(L"Set " + set.name + L" (not active): " +
                                    std::to_wstring(set.values.size()) + L" lines, not loaded");
            report.sections.push_back(std::move(inactive));
        }
    }
}

} // namespace

Report checkTable(const Key& root, Source source, const std::wstring& title,
                  const std::vector<Finding>& readFindings) {
    Report report;
    std::vector<const Value*> activeSets;
    report.sections.push_back(checkRoot(root, source, title, readFindings, activeSets));
    checkSets(root, activeSets, report);
    // Counting runs after all sections are built, so it includes the readFindings copied into the
    // heading.
    for (const Section& section : report.sections) {
        for (const Finding& finding : section.findings) {
            (finding.severity == Finding::Severity::error ? report.errors : report.warnings)++;
        }
    }
    return report;
}

std::vector<Finding> startupRefusals(const Key& root, Source source) {
    std::vector<Finding> refusals;
    // Runs the full check with an empty title and no read findings, then keeps the findings whose
    // kind stopsZapper, in report order.
    for (const Section& section : checkTable(root, source, std::wstring(), {}).sections) {
        for (const Finding& finding : section.findings) {
            if (stopsZapper(finding.kind)) {
                refusals.push_back(finding);
            }
        }
    }
    return refusals;
}

std::wstring refreshNote(const Key& machineRoot, const Key& userRoot) {
    const Value* machineVersion = findValue(machineRoot, kCurrentVersion);
    const Value* userVersion = findValue(userRoot, kCurrentVersion);
    // A missing CurrentVersion shows as an empty version in the note.
    const std::wstring master = machineVersion ? valueText(*machineVersion) : L"";
    const std::wstring copy = userVersion ? valueText(*userVersion) : L"";
    // nextStartCopiesMaster decides the outcome, and the note only words it.
    if (nextStartCopiesMaster(machineRoot, userRoot)) {
        return L"  Zapper's next start copies the master (version " + master +
               L") over this copy (version " + copy + L")";
    }
    return L"  The master (version " + master + L") is not newer: Zapper loads this copy as it is";
}

} // namespace tablecheck

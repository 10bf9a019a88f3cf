#include "Explain.h"

#include "ButtonLine.h"
#include "CheckText.h"
#include "LineMatch.h"
#include "LineText.h"

#include <cwchar>
#include <memory>
#include <utility>

namespace tablecheck {

namespace {

// The draft's key: F13.
constexpr DWORD kDraftKey = VK_F13;

// A line of the table and its set.
struct TableLine {
    std::wstring set;
    const Value* value = nullptr;
    bool active = false;
};

// The lines of the active sets in Zapper's order, then those of the sets that are off.
std::vector<TableLine> tableLines(const Key& root) {
    std::vector<TableLine> lines;
    std::vector<const Key*> activeSets;
    for (const Value& value : root.values) {
        const Key* set = switchesSetOn(value) ? findSubkey(root, value.name) : nullptr;
        if (set) {
            activeSets.push_back(set);
            for (const Value& line : set->values) {
                lines.push_back({value.name, &line, true});
            }
        }
    }
    for (const Key& set : root.subkeys) {
        bool active = false;
        for (const Key* on : activeSets) {
            active = active || on == &set;
        }
        if (!active) {
            for (const Value& line : set.values) {
                lines.push_back({set.name, &line, false});
            }
        }
    }
    return lines;
}

bool hasButton(const LineFacts& facts, const ButtonId& id) {
    return facts.usagePage == id.usagePage && facts.usage == id.usage &&
           facts.buttonCode == id.buttonCode;
}

// A copy of a kept line for the walk, so that the facts keep their own records.
std::unique_ptr<ButtonInfo> walkCopy(const ButtonInfo& line) {
    auto copy = std::make_unique<ButtonInfo>();
    copy->usagePage = line.usagePage;
    copy->usage = line.usage;
    copy->buttonCode = line.buttonCode;
    for (const auto& record : line.cmdInfoList) {
        copy->cmdInfoList.push_back(std::make_unique<CmdInfo>(*record));
    }
    return copy;
}

std::wstring discNames(DWORD discs) {
    const std::pair<DWORD, const wchar_t*> kinds[] = {
        {kBluRay, L"a Blu-ray disc"},
        {kHdDvd, L"an HD DVD"},
        {kHdDvdRecording, L"an HD DVD recording"},
        {kDvdVideo, L"a DVD-Video disc"},
        {kDvdVideoRecording, L"a DVD video recording"}};
    std::vector<std::wstring> names;
    for (const auto& kind : kinds) {
        if (discs & kind.first) {
            names.push_back(kind.second);
        }
    }
    return joined(names, L" and ");
}

std::wstring instantTVState(WORD errorCode) {
    if (errorCode == kNoInstantTV) {
        return L"no Rozuroz IV";
    }
    if (errorCode == kInstantTVInactive) {
        return L"Rozuroz IV not active";
    }
    return L"Rozuroz IV active";
}

// What the conditions of a first record saw, in words.
std::wstring sawText(const ConditionWitness& saw, const CmdInfo& record) {
    std::vector<std::wstring> parts;
    if (saw.discAsked) {
        if (saw.opticalDrive.empty()) {
            parts.push_back(L"the machine has no optical drive");
        } else {
            parts.push_back(L"the first optical drive " + saw.opticalDrive + L" holds " +
                            (saw.discsFound ? discNames(saw.discsFound)
                                            : std::wstring(L"no disc of a kind Zapper knows")));
        }
    }
    if (saw.windowTextUnreadable) {
        parts.push_back(L"the condition text has a quote without its closing quote");
    }
    if (saw.windowAsked) {
        std::wstring front = L"no window is in front";
        if (saw.frontWindow) {
            front = L"in front is " + windowName(saw.frontClass, saw.frontTitle);
            if (record.Condition & kParentClass) {
                front += saw.frontParent ? L", its parent of class " + quoted(saw.parentClass)
                                         : L", without a parent";
            }
        }
        parts.push_back(front);
        if (record.Condition & (kWindowExists | kWindowMaximized | kWindowMinimized)) {
            const std::wstring window = windowName(saw.className, saw.title);
            std::wstring found = L"no " + window.substr(2) + L" exists";
            if (saw.windowFound) {
                found = window + L" exists" +
                        ((saw.windowStyle & WS_MAXIMIZE)   ? L", maximized"
                         : (saw.windowStyle & WS_MINIMIZE) ? L", minimized"
                                                           : L", neither maximized nor minimized");
            }
            parts.push_back(found);
        }
    }
    if (saw.instantTVAsked) {
        parts.push_back(saw.bridgeAnswers
                            ? L"the hardware library reports: " + instantTVState(saw.errorCode) +
                                  L" (error code " + hex(saw.errorCode, 4) + L", service id " +
                                  hex(saw.serviceId, 4) + L")"
                            : L"the hardware library gives no Rozuroz IV state (SysBridge.dll "
                              L"or its export is missing), which reads as active");
    }
    if (saw.deviceAsked) {
        parts.push_back(saw.deviceKnown
                            ? L"the button came from the device " + deviceIdText(saw.device)
                            : std::wstring(L"the button came from no device"));
    }
    return joined(parts, L"; ");
}

// Zapper's walk, with what each candidate's condition saw kept by its place in the table.
class ExplainWalker : public LineWalker {
public:
    ExplainWalker(const ButtonTable& table, MachineFacts& machine, const DeviceId* device)
        : machine_(machine), device_(device), verdicts_(table.size()), witnesses_(table.size()),
          walked_(table.size(), false) {}

    int repeats(CmdInfo* first) override { return isHoldKey(first) ? 1 : 0; }
    int conditionHolds(CmdInfo* first) override {
        // Only the Rozuroz IV condition asks the hardware library.
        SysBridgeHelper* bridge =
            first && (first->Condition & kInstantTVConditionBit) ? &machine_.bridge() : nullptr;
        asked_ = ConditionWitness();
        return recordConditionHolds(first, bridge, device_, &asked_);
    }
    void verdict(size_t position, CandidateVerdict verdict) override {
        verdicts_[position] = verdict;
        witnesses_[position] = asked_;
        walked_[position] = true;
    }

    bool walked(size_t position) const { return walked_[position]; }
    CandidateVerdict verdictOf(size_t position) const { return verdicts_[position]; }
    const ConditionWitness& witness(size_t position) const { return witnesses_[position]; }

private:
    MachineFacts& machine_;
    const DeviceId* device_; // null: no press, so no device
    ConditionWitness asked_;
    std::vector<CandidateVerdict> verdicts_;
    std::vector<ConditionWitness> witnesses_;
    std::vector<bool> walked_;
};

// The machine's ids and where they are looked up, for the ContentsSelect verdicts.
std::wstring machineText(const Explanation& explanation) {
    if (!explanation.machine) {
        return std::wstring();
    }
    return L"manufacturer id " + hex(explanation.machine->manufacturerId, 4) + L", machine id " +
           hex(explanation.machine->machineId, 4) + L", machine table " + explanation.machineTable;
}

constexpr wchar_t kConsoleNote[] =
    L"        note   the window in front is this console, where the checker runs: a press "
    L"meets the application in front instead. Press the button with the application in front "
    L"and let tablecheck --learn explain it\n";
// For a device condition met without a press: the device decides only when the button is
// pressed, and a press of the device the line names decides otherwise, negated or not.
std::wstring deviceNote(const CmdInfo& first) {
    DeviceId named;
    const std::wstring press =
        readDeviceId(first.ConditionParam, named) ? deviceIdText(named) : L"that device";
    return L"        note   the device that presses a button is known only when it is pressed: "
           L"here the button comes from no device, as a wake-up code or the tile launcher's "
           L"notification does; a press on " +
           press +
           L" decides otherwise. Press the button and let tablecheck --learn judge it by its "
           L"device\n";
}

} // namespace

bool parseButtonId(const std::wstring& text, ButtonId& id) {
    DWORD parts[3] = {};
    size_t part = 0;
    size_t digits = 0;
    for (wchar_t c : text) {
        if (c == L':') {
            if (digits == 0 || ++part == 3) {
                return false;
            }
            digits = 0;
            continue;
        }
        const int digit = asciiHexDigit(c);
        if (digit < 0 || ++digits > 8) {
            return false;
        }
        parts[part] = parts[part] * 16 + static_cast<DWORD>(digit);
    }
    if (part != 2 || digits == 0) {
        return false;
    }
    id = ButtonId{parts[0], parts[1], parts[2]};
    return true;
}

std::wstring buttonIdText(const ButtonId& id) {
    wchar_t text[40];
    std::swprintf(text, 40, L"%04X:%02X:%02X", static_cast<unsigned>(id.usagePage),
                  static_cast<unsigned>(id.usage), static_cast<unsigned>(id.buttonCode));
    return text;
}

bool findButtonNamed(const Key& root, const std::wstring& name, ButtonId& id) {
    for (const TableLine& line : tableLines(root)) {
        const LineFacts facts = checkLine(*line.value);
        if (::lstrcmpiW(facts.name.c_str(), name.c_str()) == 0) {
            id = ButtonId{facts.usagePage, facts.usage, facts.buttonCode};
            return true;
        }
    }
    return false;
}

std::wstring refusalText(const std::vector<Finding>& refusals) {
    std::wstring text = L"Zapper does not start with this table: it ends at its start, before "
                        L"it loads any line, so no button does anything. Why:\n";
    for (const Finding& finding : refusals) {
        text += L"  " + finding.where + L": " + finding.message + L"\n";
    }
    return text;
}

SysBridgeHelper& ThisMachine::bridge() {
    if (!bridge_.loaded()) {
        (void)bridge_.load(); // without the library its answers read as Zapper's do
    }
    return bridge_;
}

const MachineModel& ThisMachine::machine() {
    if (!machine_) {
        machine_ = identifyMachine(bridge(), machineTable().c_str());
    }
    return *machine_;
}

const std::wstring& ThisMachine::machineTable() {
    if (machineTable_.empty()) {
        wchar_t path[MAX_PATH];
        machineTablePath(path);
        machineTable_ = path;
    }
    return machineTable_;
}

bool ThisMachine::frontIsThisConsole() {
    const HWND console = ::GetConsoleWindow();
    const HWND front = ::GetForegroundWindow();
    if (!atPrompt_ || !console || !front) {
        return false;
    }
    // A terminal program shows the console in a window of its own, which owns the console's.
    return front == console || front == ::GetWindow(console, GW_OWNER) ||
           front == ::GetAncestor(console, GA_ROOTOWNER);
}

Explanation explainButton(const Key& root, Source source, const ButtonId& id, bool released,
                          MachineFacts& machine, const std::optional<DeviceId>& device) {
    Explanation result;
    result.button = id;
    result.released = released;
    result.device = device;
    result.refusals = startupRefusals(root, source);
    if (!result.refusals.empty()) {
        result.outcome = ButtonOutcome::zapperDoesNotStart;
        return result;
    }
    // The walk sees the lines Zapper loads; only the button's own take part in it.
    ButtonTable table;
    std::vector<size_t> explainedAt; // for each line of the walk, its place in result.lines
    for (const TableLine& place : tableLines(root)) {
        LineFacts facts = checkLine(*place.value);
        if (!hasButton(facts, id)) {
            continue;
        }
        ExplainedLine line;
        line.set = place.set;
        line.valueName = place.value->name;
        if (place.active && facts.contentsSelect && !result.machine) {
            result.machine = machine.machine();
            result.machineTable = machine.machineTable();
        }
        if (!place.active) {
            line.outcome = LineOutcome::setOff;
        } else if (facts.contentsSelect && result.machine->listed) {
            line.outcome = LineOutcome::skippedOnListedMachine;
        } else if (!facts.kept()) {
            line.outcome = LineOutcome::dropped;
        } else {
            line.outcome = LineOutcome::earlierLineRuns; // until the walk reaches it
            table.push_back(walkCopy(*facts.line));
            explainedAt.push_back(result.lines.size());
        }
        line.facts = std::move(facts);
        result.lines.push_back(std::move(line));
    }
    const ButtonEvent event{0, id.usagePage, id.usage, id.buttonCode};
    ExplainWalker walker(table, machine, result.device ? &*result.device : nullptr);
    size_t matched = 0;
    const HRESULT walk = walkButtonTable(table, event, released, walker, matched);
    for (size_t position = 0; position < table.size(); ++position) {
        ExplainedLine& line = result.lines[explainedAt[position]];
        if (!walker.walked(position)) {
            line.outcome = walk == kReleaseNotRepeated ? LineOutcome::releaseNotReached
                                                       : LineOutcome::earlierLineRuns;
            continue;
        }
        switch (walker.verdictOf(position)) {
        case CandidateVerdict::runs:
            line.outcome = LineOutcome::runs;
            break;
        case CandidateVerdict::conditionFails:
            line.outcome = LineOutcome::conditionFails;
            break;
        case CandidateVerdict::releaseStops:
            line.outcome = LineOutcome::releaseStops;
            break;
        }
        line.saw = walker.witness(position);
        const DWORD conditionBits = table[position]->cmdInfoList.front()->Condition;
        line.consoleInFront = line.saw.windowAsked &&
                              (conditionBits & (kForegroundClass | kParentClass)) &&
                              machine.frontIsThisConsole();
        line.deviceUnknown = line.saw.deviceAsked && !result.device;
    }
    result.outcome = result.lines.empty() ? ButtonOutcome::noLineHasButton
                     : walk == S_OK       ? ButtonOutcome::lineRuns
                                          : ButtonOutcome::noLineRuns;
    return result;
}

std::wstring explanationText(const Explanation& explanation, ZapperPresence zapper) {
    if (!explanation.zapperStarts()) {
        return refusalText(explanation.refusals);
    }
    const bool running = zapper == ZapperPresence::running;
    std::wstring out;
    std::wstring runs;
    for (const ExplainedLine& line : explanation.lines) {
        const LineFacts& facts = line.facts;
        const std::wstring name = line.set + L"\\" + line.valueName;
        std::wstring text = L"    " + facts.text + L"\n";
        if (facts.contentsSelect && explanation.machine && !explanation.machine->listed &&
            line.outcome != LineOutcome::setOff) {
            text += L"    (named ContentsSelect: loaded, since the machine table does not list "
                    L"this machine: " +
                    machineText(explanation) + L")\n";
        }
        std::wstring when;
        std::wstring does;
        std::wstring saw;
        if (facts.kept()) {
            const CmdInfo& first = *facts.line->cmdInfoList.front();
            when = L"        when   " + conditionText(first) + L"\n";
            for (size_t i = 0; i < facts.records.size(); ++i) {
                does += L"        do     " +
                        recordText(*facts.line->cmdInfoList[i], facts.records[i]) + L"\n";
            }
            const std::wstring seen = sawText(line.saw, first);
            saw = (seen.empty() ? L"" : L"        saw    " + seen + L"\n") +
                  (line.consoleInFront ? kConsoleNote : L"") +
                  (line.deviceUnknown ? deviceNote(first) : L"");
        }
        out += L"  " + name;
        switch (line.outcome) {
        case LineOutcome::runs:
            out +=
                (running ? L"  runs" : L"  would run") +
                std::wstring(explanation.released ? L" again for the release: its held keys go up"
                                                  : L"") +
                L"\n" + text + when + saw + does;
            runs = name + L"\n" + does;
            break;
        case LineOutcome::conditionFails:
            out += L"  skipped: its condition does not hold\n" + text + when + saw;
            break;
        case LineOutcome::earlierLineRuns:
            out += L"  skipped: " +
                   std::wstring(running ? L"an earlier line already runs"
                                        : L"an earlier line would run first") +
                   L"\n" + text;
            break;
        case LineOutcome::releaseStops:
            out += L"  skipped: a release runs a button's first line only when it holds keys, "
                   L"and this one does not: nothing runs\n" +
                   text;
            break;
        case LineOutcome::releaseNotReached:
            out += L"  skipped: not reached: the release stopped at an earlier line\n" + text;
            break;
        case LineOutcome::setOff:
            out += L"  skipped: its set " + line.set + L" is off\n" + text;
            break;
        case LineOutcome::dropped:
            out += L"  skipped: Zapper drops this line: " + dropText(facts.drop) + L"\n" + text;
            break;
        case LineOutcome::skippedOnListedMachine:
            out += L"  skipped: Zapper skips lines named ContentsSelect on this machine, which "
                   L"its machine table lists (" +
                   machineText(explanation) + L")\n" + text;
            break;
        }
    }
    const std::wstring button = buttonIdText(explanation.button);
    switch (explanation.outcome) {
    case ButtonOutcome::noLineHasButton:
        out += L"No line of this table has the button " + button + L".\n";
        break;
    case ButtonOutcome::lineRuns:
        out += (running ? L"Zapper runs " : L"Zapper would run ") + runs;
        break;
    case ButtonOutcome::noLineRuns:
    case ButtonOutcome::zapperDoesNotStart:
        out += (running ? L"No line runs" : L"No line would run") +
               std::wstring(L" for the button ") + button + L" now.\n";
        break;
    }
    return out;
}

std::wstring draftLine(const ButtonId& id) {
    return L"Learned_" + plainHex(id.usagePage) + L"_" + plainHex(id.usage) + L"_" +
           plainHex(id.buttonCode) + L"," + plainHex(id.buttonCode) + L"," +
           plainHex(id.usagePage) + L"," + plainHex(id.usage) + L",0,0,0,0,,0," +
           plainHex(kKeyCommandBit) + L"," + plainHex(kDraftKey);
}

} // namespace tablecheck

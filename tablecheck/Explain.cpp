#include "Explain.h"

#include "ButtonLine.h"
#include "Conditions.h"
#include "LineMatch.h"
#include "SysBridgeHelper.h"
#include "TableCheck.h"

#include <cwchar>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace tablecheck {

namespace {

// The draft's key: F13.
constexpr DWORD kDraftKey = VK_F13;

std::wstring hex(DWORD value, int digits) {
    wchar_t text[16];
    std::swprintf(text, 16, L"0x%0*X", digits, static_cast<unsigned>(value));
    return text;
}

std::wstring plainHex(DWORD value) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%X", static_cast<unsigned>(value));
    return text;
}

std::wstring quoted(const std::wstring& text) {
    return L"\"" + text + L"\"";
}

bool sameName(const std::wstring& a, const std::wstring& b) {
    return ::lstrcmpiW(a.c_str(), b.c_str()) == 0;
}

// One line of the table, where it stands and what Zapper makes of it.
struct Entry {
    std::wstring set;
    const Value* value = nullptr;
    bool active = false;
    std::unique_ptr<ButtonInfo> parsed; // when Zapper reads it
    bool hasButton = false;
    bool contentsSelect = false; // a line that machines listed in the machine table skip
    bool skipped = false;        // skipped on this machine, for its name
    size_t position = 0;         // in the loaded table
};

// The lines of the active sets in Zapper's order, then those of the sets that are off.
std::vector<Entry> tableEntries(const Key& root) {
    std::vector<Entry> entries;
    std::vector<const Key*> activeSets;
    for (const Value& value : root.values) {
        const Key* set = switchesSetOn(value) ? findSubkey(root, value.name) : nullptr;
        if (set) {
            activeSets.push_back(set);
            for (const Value& line : set->values) {
                entries.push_back(Entry{value.name, &line, true, nullptr, false, false, false, 0});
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
                entries.push_back(Entry{set.name, &line, false, nullptr, false, false, false, 0});
            }
        }
    }
    return entries;
}

// Whether the line names the button; a line Zapper drops is judged by its button fields.
bool lineHasButton(const std::wstring& text, const ButtonId& id, ButtonInfo* parsed) {
    if (parsed) {
        return parsed->usagePage == id.usagePage && parsed->usage == id.usage &&
               parsed->buttonCode == id.buttonCode;
    }
    LineFields fields;
    (void)splitButtonLine(text, fields);
    return readHexField(fields.button[kCodeField]) == id.buttonCode &&
           readHexField(fields.button[kPageField]) == id.usagePage &&
           readHexField(fields.button[kUsageField]) == id.usage;
}

std::wstring discNames(DWORD discs) {
    const std::pair<DWORD, const wchar_t*> kinds[] = {
        {kBluRay, L"a Blu-ray disc"},
        {kHdDvd, L"an HD DVD"},
        {kHdDvdRecording, L"an HD DVD recording"},
        {kDvdVideo, L"a DVD-Video disc"},
        {kDvdVideoRecording, L"a DVD video recording"}};
    std::wstring text;
    for (const auto& kind : kinds) {
        if (discs & kind.first) {
            text += (text.empty() ? L"" : L" and ") + std::wstring(kind.second);
        }
    }
    return text;
}

std::wstring windowText(const std::wstring& className, const std::wstring& title) {
    return L"a window" + (className.empty() ? L"" : L" of class " + quoted(className)) +
           (title.empty() ? L"" : L" titled " + quoted(title));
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
            front = L"in front is " + windowText(saw.frontClass, saw.frontTitle);
            if (record.Condition & kParentClass) {
                front += saw.frontParent ? L", its parent of class " + quoted(saw.parentClass)
                                         : L", without a parent";
            }
        }
        parts.push_back(front);
        if (record.Condition & (kWindowExists | kWindowMaximized | kWindowMinimized)) {
            const std::wstring window = windowText(saw.className, saw.title);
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
    std::wstring text;
    for (const std::wstring& part : parts) {
        text += (text.empty() ? L"" : L"; ") + part;
    }
    return text;
}

// Zapper's walk, with what each candidate's condition saw kept by its place in the table.
class ExplainWalker : public LineWalker {
public:
    ExplainWalker(const ButtonTable& table, MachineFacts& machine)
        : machine_(machine), verdicts_(table.size()), witnesses_(table.size()),
          walked_(table.size(), false) {}

    int repeats(CmdInfo* first) override { return isHoldKey(first) ? 1 : 0; }
    int conditionHolds(CmdInfo* first) override {
        // Only the Rozuroz IV condition asks the hardware library.
        SysBridgeHelper* bridge =
            first && (first->Condition & kInstantTVConditionBit) ? &machine_.bridge() : nullptr;
        asked_ = ConditionWitness();
        return recordConditionHolds(first, bridge, &asked_);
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
    ConditionWitness asked_;
    std::vector<CandidateVerdict> verdicts_;
    std::vector<ConditionWitness> witnesses_;
    std::vector<bool> walked_;
};

// The listing's "when" and "do" lines of a line, indented under the explanation's.
std::vector<std::wstring> describedLines(const Section& section, const wchar_t* which) {
    std::vector<std::wstring> lines;
    for (const std::wstring& line : section.text) {
        if (line.rfind(which, 0) == 0) {
            lines.push_back(L"    " + line);
        }
    }
    return lines;
}

// Why Zapper drops a line, as the listing says it.
std::wstring droppedBecause(const Section& section) {
    constexpr std::wstring_view kDrops = L": Zapper drops the line";
    for (const Finding& finding : section.findings) {
        if (finding.severity != Finding::Severity::error) {
            continue;
        }
        std::wstring message = finding.message;
        if (message.size() > kDrops.size() &&
            message.compare(message.size() - kDrops.size(), kDrops.size(), kDrops) == 0) {
            message.resize(message.size() - kDrops.size());
        }
        return message;
    }
    return L"it cannot be read";
}

// The machine's ids and where they are looked up, for the ContentsSelect verdicts.
std::wstring machineText(MachineFacts& machine) {
    return L"manufacturer id " + hex(machine.machine().manufacturerId, 4) + L", machine id " +
           hex(machine.machine().machineId, 4) + L", machine table " + machine.machineTable();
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
    for (const Entry& entry : tableEntries(root)) {
        LineFields fields;
        (void)splitButtonLine(valueText(*entry.value), fields);
        if (sameName(fields.button[kNameField], name)) {
            id = ButtonId{readHexField(fields.button[kPageField]),
                          readHexField(fields.button[kUsageField]),
                          readHexField(fields.button[kCodeField])};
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
                          MachineFacts& machine, bool zapperRunning) {
    Explanation result;
    const std::vector<Finding> refusals = startupRefusals(root, source);
    if (!refusals.empty()) {
        result.zapperStarts = false;
        result.text = refusalText(refusals);
        return result;
    }
    std::vector<Entry> entries = tableEntries(root);
    ButtonTable table;
    for (Entry& entry : entries) {
        const std::wstring text = valueText(*entry.value);
        auto parsed = std::make_unique<ButtonInfo>();
        if (readButtonLine(text, *parsed).fault == LineFault::none) {
            entry.parsed = std::move(parsed);
        }
        entry.hasButton = lineHasButton(text, id, entry.parsed.get());
        entry.contentsSelect = isContentsSelectLine(text);
        // Whether the machine is listed matters only to the button's own lines.
        entry.skipped =
            entry.active && entry.hasButton && entry.contentsSelect && machine.machine().listed;
        if (entry.active && entry.parsed && !entry.skipped) {
            entry.position = table.size();
            table.push_back(std::make_unique<ButtonInfo>());
            // The table holds the lines Zapper loads; their records stay with the entries.
            table.back()->usagePage = entry.parsed->usagePage;
            table.back()->usage = entry.parsed->usage;
            table.back()->buttonCode = entry.parsed->buttonCode;
            table.back()->cmdInfoList = std::move(entry.parsed->cmdInfoList);
        }
    }
    const ButtonEvent event{0, id.usagePage, id.usage, id.buttonCode};
    ExplainWalker walker(table, machine);
    size_t matched = 0;
    const HRESULT walk = walkButtonTable(table, event, released, walker, matched);

    std::wstring& out = result.text;
    std::wstring runs;
    for (const Entry& entry : entries) {
        if (!entry.hasButton) {
            continue;
        }
        result.hasLine = true;
        const Section described = describeLine(*entry.value);
        const std::wstring name = entry.set + L"\\" + entry.value->name;
        std::wstring text = L"    " + valueText(*entry.value) + L"\n";
        if (entry.active && entry.contentsSelect && !entry.skipped) {
            text += L"    (named ContentsSelect: loaded, since the machine table does not list "
                    L"this machine: " +
                    machineText(machine) + L")\n";
        }
        auto add = [&](const std::vector<std::wstring>& lines) {
            for (const std::wstring& line : lines) {
                out += line + L"\n";
            }
        };
        if (!entry.active) {
            out += L"  " + name + L"  skipped: its set " + entry.set + L" is off\n" + text;
            continue;
        }
        if (entry.skipped) {
            out += L"  " + name +
                   L"  skipped: Zapper skips lines named ContentsSelect on this machine, which "
                   L"its machine table lists (" +
                   machineText(machine) + L")\n" + text;
            continue;
        }
        if (!entry.parsed) {
            out += L"  " + name + L"  skipped: Zapper drops this line: " +
                   droppedBecause(described) + L"\n" + text;
            continue;
        }
        const size_t position = entry.position;
        if (!walker.walked(position)) {
            out += L"  " + name + L"  skipped: " +
                   (walk == kReleaseNotRepeated
                        ? L"not reached: the release stopped at an earlier line"
                        : (zapperRunning ? L"an earlier line already runs"
                                         : L"an earlier line would run first")) +
                   L"\n" + text;
            continue;
        }
        const CmdInfo& first = *table[position]->cmdInfoList.front();
        const ConditionWitness& witness = walker.witness(position);
        std::wstring saw = sawText(witness, first);
        if (witness.windowAsked && (first.Condition & (kForegroundClass | kParentClass)) &&
            machine.frontIsThisConsole()) {
            saw += L"\n        note   the window in front is this console, where the checker "
                   L"runs: a press meets the application in front instead. Press the button "
                   L"with the application in front and let tablecheck --learn explain it";
        }
        switch (walker.verdictOf(position)) {
        case CandidateVerdict::runs:
            out += L"  " + name + (zapperRunning ? L"  runs" : L"  would run") +
                   (released ? L" again for the release: its held keys go up" : L"") + L"\n" + text;
            add(describedLines(described, L"    when"));
            if (!saw.empty()) {
                out += L"        saw    " + saw + L"\n";
            }
            add(describedLines(described, L"    do"));
            runs = name;
            for (const std::wstring& line : describedLines(described, L"    do")) {
                runs += L"\n" + line;
            }
            break;
        case CandidateVerdict::conditionFails:
            out += L"  " + name + L"  skipped: its condition does not hold\n" + text;
            add(describedLines(described, L"    when"));
            out += L"        saw    " + saw + L"\n";
            break;
        case CandidateVerdict::releaseStops:
            out += L"  " + name +
                   L"  skipped: a release runs a button's first line only when it holds keys, "
                   L"and this one does not: nothing runs\n" +
                   text;
            break;
        }
    }
    const std::wstring button = buttonIdText(id);
    if (!result.hasLine) {
        out += L"No line of this table has the button " + button + L".\n";
    } else if (walk == S_OK) {
        result.lineRuns = true;
        out += (zapperRunning ? L"Zapper runs " : L"Zapper would run ") + runs + L"\n";
    } else {
        out += (zapperRunning ? L"No line runs" : L"No line would run") +
               std::wstring(L" for the button ") + button + L" now.\n";
    }
    return result;
}

std::wstring draftLine(const ButtonId& id) {
    return L"Learned_" + plainHex(id.usagePage) + L"_" + plainHex(id.usage) + L"_" +
           plainHex(id.buttonCode) + L"," + plainHex(id.buttonCode) + L"," +
           plainHex(id.usagePage) + L"," + plainHex(id.usage) + L",0,0,0,0,,0," +
           plainHex(kKeyCommandBit) + L"," + plainHex(kDraftKey);
}

} // namespace tablecheck

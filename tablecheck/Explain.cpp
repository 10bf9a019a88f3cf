/*
 * Explains what Zapper does for one button. The table's lines are listed in Zapper's order, each
 * line carrying the button is judged, and the kept ones are walked through an ExplainWalker, which
 * records each candidate's verdict and what its condition saw. explainButton first compares the
 * running Zapper's loaded digest with the table to tell whether the table changed since that
 * start, and explains the table that start loaded when it can be rebuilt. When the next start
 * copies the master over the copy, it explains that copied table. ThisMachine supplies the
 * machine's facts, some cached and some read afresh on each call, and explanationText turns an
 * Explanation into the report.
 */
#include "Explain.h"

#include "ButtonLine.h"
#include "CheckText.h"
#include "InstalledApps.h"
#include "LauncherHelper.h"
#include "LineMatch.h"
#include "LineText.h"
#include "ProcessHelpers.h"
#include "ProgramFolder.h"
#include "RegistryTable.h"
#include "ResultCode.h"
#include "UniqueHandle.h"
#include "UserCopy.h"
#include "ZapperWindow.h"

#include <algorithm>
#include <cwchar>
#include <cwctype>
#include <memory>
#include <utility>

namespace tablecheck {

namespace {

// The draft's key: F13.
constexpr DWORD kDraftKey = VK_F13;

// A line of the table and its set.
struct TableLine {
    // The name of the root's subkey that holds the line.
    std::wstring set;
    // Points into the Key the lines were read from, which must outlive the list.
    const Value* value = nullptr;
    // True for lines taken in the first pass, over sets that are switched on.
    bool active = false;
    bool neverActive = false; // its set is switched on, but its name lacks the mark of a set
};

// The lines of the active sets in Zapper's order, then those of the sets that are off.
std::vector<TableLine> tableLines(const Key& root) {
    // Walks the root's values in their own order, so active lines follow the order of the
    // switches, not of the subkeys. A switch whose subkey is missing adds nothing. The second pass
    // goes over the subkeys and keeps as off sets those not already taken, compared by address.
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
            const Value* sw = findValue(root, set.name);
            // A set is never active when its switch value exists, the switch's name lacks the set
            // mark and its data starts with 1. An absent switch, or other data, reads as plainly
            // off.
            const bool neverActive =
                sw && !isSetSwitchName(sw->name.c_str()) && !sw->data.empty() && sw->data[0] == 1;
            for (const Value& line : set.values) {
                lines.push_back({set.name, &line, false, neverActive});
            }
        }
    }
    return lines;
}

bool hasButton(const LineFacts& facts, const ButtonId& id) {
    // All three parts of the id must match. The line's name plays no part.
    return facts.usagePage == id.usagePage && facts.usage == id.usage &&
           facts.buttonCode == id.buttonCode;
}

// A copy of a kept line for the walk, so that the facts keep their own records.
std::unique_ptr<ButtonInfo> walkCopy(const ButtonInfo& line) {
    // Each record goes through CmdInfo's copy constructor into a new unique_ptr. Fields of
    // ButtonInfo other than the id and the records stay at their defaults.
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
    // Each kind whose bit is set adds its name, in this fixed order, joined with " and ". No bit
    // set gives an empty text.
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
    // Any error code other than the two named ones reads as active.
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
    // Each condition the record asked about adds one part, in the order drive, unreadable text,
    // windows, hardware library, device. The parts are joined with "; ", so a record that asked
    // nothing gives an empty text, which explanationText leaves out.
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
            // Drops the first two characters of the window's name and puts "no " in front for the
            // case where no such window was found.
            std::wstring found = L"no " + window.substr(2) + L" exists";
            if (saw.windowFound) {
                // Maximized is tested before minimized, so a style with both bits reads as
                // maximized.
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

    // Returns 1 when the first record holds a key and 0 otherwise.
    int repeats(CmdInfo* first) override { return isHoldKey(first) ? 1 : 0; }
    int conditionHolds(CmdInfo* first) override {
        // Only the Rozuroz IV condition asks the hardware library.
        SysBridgeHelper* bridge =
            first && (first->Condition & kInstantTVConditionBit) ? &machine_.bridge() : nullptr;
        // asked_ is reset before each condition, so it holds only what the latest candidate's
        // condition saw. verdict then stores it under that candidate's place.
        asked_ = ConditionWitness();
        return recordConditionHolds(first, bridge, device_, &asked_);
    }
    void verdict(size_t position, CandidateVerdict verdict) override {
        // All three vectors have one slot for each line of the walked table, so position must be
        // below table.size(). walked_ separates slots that got a verdict from those the walk never
        // reached.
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
    // Indexed by place in the walked table, parallel to witnesses_ and walked_.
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

// The keys a line's hold records keep down between a press and its release.
std::wstring heldKeysOf(const LineFacts& facts) {
    std::vector<std::wstring> keys;
    if (facts.kept()) {
        for (const auto& record : facts.line->cmdInfoList) {
            if (isHoldKey(record.get())) {
                const std::wstring chords = describeKeys(record->CmdParam);
                if (!chords.empty()) {
                    keys.push_back(chords);
                }
            }
        }
    }
    return joined(keys, L" and ");
}

// How many letters two names are apart, letter case aside: letters put in, left out, changed,
// or two neighbours swapped.
size_t distance(const std::wstring& a, const std::wstring& b) {
    // An optimal string alignment distance: d[i][j] is the distance between the first i letters of
    // a and the first j letters of b. The first row and column count pure insertions or deletions.
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    const auto same = [&](size_t i, size_t j) {
        return ::towlower(a[i - 1]) == ::towlower(b[j - 1]);
    };
    for (size_t i = 0; i <= a.size(); ++i) {
        for (size_t j = 0; j <= b.size(); ++j) {
            if (i == 0 || j == 0) {
                d[i][j] = i + j;
                continue;
            }
            // Deletion, insertion, or a change that costs one unless the letters match with case
            // aside.
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + !same(i, j)});
            // A swap of two neighbours costs one: "Mute" against "muet" gives d[2][2] + 1 = 1, not
            // 2.
            if (i > 1 && j > 1 && ::towlower(a[i - 1]) == ::towlower(b[j - 2]) &&
                ::towlower(a[i - 2]) == ::towlower(b[j - 1])) {
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
            }
        }
    }
    return d[a.size()][b.size()];
}

// Printed under a line whose foreground or parent condition was judged while the checker's own
// console was in front.
constexpr wchar_t kConsoleNote[] =
    L"        note   the window in front is this console, where the checker runs: a press "
    L"meets the application in front instead. Press the button with the application in front "
    L"and let tablecheck --learn explain it\n";
// For a device condition met without a press: the device decides only when the button is
// pressed, and a press of the device the line names decides otherwise, negated or not.
std::wstring deviceNote(const CmdInfo& first) {
    // When the condition's parameter reads as a device id, the note names that device; otherwise
    // it says "that device".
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
    // Reads PAGE:USAGE:CODE in hexadecimal: "FFBC:88:0D" gives 0xFFBC, 0x88 and 0x0D.
    DWORD parts[3] = {};
    size_t part = 0;
    size_t digits = 0;
    for (wchar_t c : text) {
        if (c == L':') {
            // A colon after an empty part, or a third colon, fails: "FFBC::0D" stops at the second
            // colon.
            if (digits == 0 || ++part == 3) {
                return false;
            }
            digits = 0;
            continue;
        }
        const int digit = asciiHexDigit(c);
        // More than eight digits in one part would overflow a DWORD, so they fail, and so does any
        // character that is not a hexadecimal digit.
        if (digit < 0 || ++digits > 8) {
            return false;
        }
        parts[part] = parts[part] * 16 + static_cast<DWORD>(digit);
    }
    // Exactly three non-empty parts are needed. "FFBC:88" ends at part 1, "FFBC:88:" has no digits
    // in its last part, and an empty text ends at part 0.
    if (part != 2 || digits == 0) {
        return false;
    }
    id = ButtonId{parts[0], parts[1], parts[2]};
    return true;
}

std::wstring buttonIdText(const ButtonId& id) {
    wchar_t text[40];
    // The widths are minimums: a usage page of 0x1FFFF prints all five digits.
    std::swprintf(text, 40, L"%04X:%02X:%02X", static_cast<unsigned>(id.usagePage),
                  static_cast<unsigned>(id.usage), static_cast<unsigned>(id.buttonCode));
    return text;
}

bool findButtonNamed(const Key& root, const std::wstring& name, ButtonId& id) {
    // Searches lines in tableLines order, active sets first, and ignores letter case. When several
    // lines share a name, the first one is returned.
    for (const TableLine& line : tableLines(root)) {
        const LineFacts facts = checkLine(*line.value);
        if (::lstrcmpiW(facts.name.c_str(), name.c_str()) == 0) {
            id = ButtonId{facts.usagePage, facts.usage, facts.buttonCode};
            return true;
        }
    }
    return false;
}

std::wstring closestLineName(const Key& root, const std::wstring& name) {
    // A few letters apart: one for a short name, a third of a longer one.
    const size_t most = std::max<size_t>(1, name.size() / 3);
    std::wstring closest;
    // Starting above the limit keeps out any name more than `most` letters away. The strict <
    // keeps the first of equally close names, and unnamed lines are never chosen.
    size_t best = most + 1;
    for (const TableLine& line : tableLines(root)) {
        const LineFacts facts = checkLine(*line.value);
        const size_t apart = distance(facts.name, name);
        if (!facts.name.empty() && apart < best) {
            best = apart;
            closest = facts.name;
        }
    }
    return closest;
}

std::wstring refusalText(const std::vector<Finding>& refusals) {
    std::wstring text = L"Zapper does not start with this table: it ends at its start, before "
                        L"it loads any line, so no button does anything. Why:\n";
    // Each refusal becomes an indented "where: message" line under the heading.
    for (const Finding& finding : refusals) {
        text += L"  " + finding.where + L": " + finding.message + L"\n";
    }
    return text;
}

SysBridgeHelper& ThisMachine::bridge() {
    // A failed load is not remembered, so the next call tries again.
    if (!bridge_.loaded()) {
        (void)bridge_.load(); // without the library its answers read as Zapper's do
    }
    return bridge_;
}

const MachineModel& ThisMachine::machine() {
    // Identified on first use and cached. The machine table's path is looked up on the way.
    if (!machine_) {
        machine_ = identifyMachine(bridge(), machineTable().c_str());
    }
    return *machine_;
}

const std::wstring& ThisMachine::machineTable() {
    // An empty path marks the lookup as not yet done; after that its result is kept.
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
    // A console in front counts only while the checker waits at its prompt. With no console or no
    // foreground window, the answer is false.
    if (!atPrompt_ || !console || !front) {
        return false;
    }
    // A terminal program shows the console in a window of its own, which owns the console's.
    return front == console || front == ::GetWindow(console, GW_OWNER) ||
           front == ::GetAncestor(console, GA_ROOTOWNER);
}

RunningZapper ThisMachine::runningZapper() {
    // With no Zapper window, loadedDigest stays 0, which explainButton reads as unknown.
    RunningZapper zapper;
    const HWND window = findZapperWindow();
    zapper.running = window != nullptr;
    zapper.loadedDigest = window ? loadedTableDigest(window) : 0;
    return zapper;
}

namespace {

// The table under `hive`, read afresh into `kept`; null when it cannot be read.
const Key* readAfresh(HKEY hive, const wchar_t* hiveName, std::optional<Key>& kept) {
    // The old table is dropped before reading, so a failed read returns null rather than what was
    // read last. The pointer points into `kept` and stays valid until the next read of that hive.
    kept.reset();
    Key root;
    std::wstring problem;
    if (readRegistryTable(hive, hiveName, kZapperRoot, root, problem)) {
        kept = std::move(root);
    }
    return kept ? &*kept : nullptr;
}

} // namespace

// Each of these is read afresh when asked: a listening checker explains press after press
// while the machine changes.
const Key* ThisMachine::master() {
    return readAfresh(HKEY_LOCAL_MACHINE, L"HKLM", master_);
}

const Key* ThisMachine::userCopy() {
    return readAfresh(HKEY_CURRENT_USER, L"HKCU", userCopy_);
}

const std::wstring& ThisMachine::zapperFolder() {
    // Rebuilt on each call. The returned reference is to this member, so a later call changes what
    // an earlier caller holds.
    zapperFolder_.clear();
    // The running Zapper's own folder; else this program's, which the installer makes Zapper's.
    DWORD process = 0;
    if (const HWND window = findZapperWindow()) {
        ::GetWindowThreadProcessId(window, &process);
    }
    UniqueHandle zapper(process ? ::OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, process)
                                : nullptr);
    wchar_t path[MAX_PATH] = {};
    DWORD size = MAX_PATH;
    if (zapper && ::QueryFullProcessImageNameW(zapper.get(), 0, path, &size)) {
        // On success, size holds the path's length without its terminator.
        zapperFolder_.assign(path, size);
        // Cuts at the last backslash, so "C:\Apps\Zapper.exe" becomes "C:\Apps". With no
        // backslash, find_last_of gives npos, min turns it into size(), and nothing is erased.
        zapperFolder_.erase(std::min(zapperFolder_.size(), zapperFolder_.find_last_of(L'\\')));
    } else {
        wchar_t folder[MAX_PATH] = {};
        if (getProgramFolder(folder)) {
            zapperFolder_ = folder;
        }
    }
    return zapperFolder_;
}

ProgramFound ThisMachine::findProgram(const std::wstring& executable) {
    const std::wstring& folder = zapperFolder();
    // findRunProgram asks the callback for a file name's path in Zapper's folder. The callback
    // adds a backslash only when the folder lacks one, and fails on an empty folder or a path too
    // long for MAX_PATH.
    ProgramFound found =
        findRunProgram(executable, [&folder](const wchar_t* fileName, std::wstring& path) {
            const bool separated = !folder.empty() && folder.back() == L'\\';
            path = folder + (separated ? L"" : L"\\") + fileName;
            return !folder.empty() && path.size() < MAX_PATH;
        });
    // For the App Paths rule the path comes from that registry lookup instead, and is cleared when
    // the lookup finds nothing.
    if (found.rule == ProgramRule::appPaths && !appPathsProgram(executable, found.path)) {
        found.path.clear();
    }
    return found;
}

bool ThisMachine::fileExists(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    // A directory with that name counts as no file.
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

const LauncherApps& ThisMachine::launcherApps() {
    {
        // Built afresh on each call and moved into the member, so the returned reference reflects
        // the machine as it is now.
        LauncherApps apps;
        wchar_t region[MAX_PATH] = {};
        if (failed(getSpecialRegValue(kRegionKey, kRegionValue, region, false))) {
            // A failed region read leaves the region empty rather than partly filled.
            region[0] = L'\0';
        }
        apps.region = region;
        apps.mediaCenter = !failed(getMediaCenterAppPath());
        apps.arcSoftTV.result = getArcSoftTVAppPath(apps.arcSoftTV.path);
        apps.smiLauncher.result = getSMILauncherAppPath(apps.smiLauncher.path);
        std::wstring mediaPlayer;
        apps.mediaPlayer = isInstalled() && appPathsProgram(kMediaPlayerFile, mediaPlayer);
        apps.peridot.result = getPeridotAppPath(apps.peridot.path);
        apps.opaline.result = getOpalineAppPath(apps.opaline.path);
        apps.guideOpen = ::FindWindowW(kGuideWindowClass, nullptr) != nullptr;
        launcherApps_ = std::move(apps);
    }
    return *launcherApps_;
}

bool ExplainedLine::startsNothing() const {
    // True as soon as one run command of the line starts nothing.
    for (const RunCheck& run : runs) {
        if (run.startsNothing()) {
            return true;
        }
    }
    return false;
}

namespace {

// The explanation of one table as it stands, for a report from `device`, told as `view`.
Explanation explainTable(const Key& root, Source source, const ButtonId& id, bool released,
                         MachineFacts& machine, const std::optional<DeviceId>& device,
                         ZapperView view) {
    Explanation result;
    result.zapper = view;
    result.button = id;
    result.released = released;
    result.device = device;
    // A table Zapper refuses at start explains nothing further: no lines are listed or walked.
    result.refusals = startupRefusals(root, source);
    if (!result.refusals.empty()) {
        result.outcome = ButtonOutcome::zapperDoesNotStart;
        return result;
    }
    // The walk sees the lines Zapper loads; only the button's own take part in it.
    ButtonTable table;
    std::vector<size_t> explainedAt; // for each line of the walk, its place in result.lines
    result.anySetActive = false;
    for (const Value& value : root.values) {
        // A set counts as active only when its switch turns it on and its subkey exists.
        result.anySetActive = result.anySetActive ||
                              (switchesSetOn(value) && findSubkey(root, value.name) != nullptr);
    }
    for (const TableLine& place : tableLines(root)) {
        LineFacts facts = checkLine(*place.value);
        if (!hasButton(facts, id)) {
            continue;
        }
        ExplainedLine line;
        line.set = place.set;
        line.valueName = place.value->name;
        // The machine is identified only when a ContentsSelect line sits in an active set, and
        // then once for the whole table. The listed test below relies on it being set by then.
        if (place.active && facts.contentsSelect && !result.machine) {
            result.machine = machine.machine();
            result.machineTable = machine.machineTable();
        }
        // Outcomes are decided in this order: set off or never active, ContentsSelect on a listed
        // machine, dropped by Zapper, and otherwise a candidate for the walk.
        if (!place.active) {
            line.outcome = place.neverActive ? LineOutcome::setNeverActive : LineOutcome::setOff;
        } else if (facts.contentsSelect && result.machine->listed) {
            line.outcome = LineOutcome::skippedOnListedMachine;
        } else if (!facts.kept()) {
            line.outcome = LineOutcome::dropped;
        } else {
            line.outcome = LineOutcome::earlierLineRuns; // until the walk reaches it
            table.push_back(walkCopy(*facts.line));
            // explainedAt maps a place in the walked table to the line's place in result.lines.
            // With lines A in an off set and B and C kept, the table holds B and C and explainedAt
            // is {1, 2}.
            explainedAt.push_back(result.lines.size());
        }
        line.facts = std::move(facts);
        result.lines.push_back(std::move(line));
    }
    const ButtonEvent event{0, id.usagePage, id.usage, id.buttonCode};
    ExplainWalker walker(table, machine, result.device ? &*result.device : nullptr);
    size_t matched = 0;
    const HRESULT walk = walkButtonTable(table, event, released, walker, matched);
    // The walk's verdicts are laid back onto the explained lines through explainedAt.
    for (size_t position = 0; position < table.size(); ++position) {
        ExplainedLine& line = result.lines[explainedAt[position]];
        if (!walker.walked(position)) {
            // A line the walk never reached counts as not reached after a release that was not
            // repeated; otherwise it counts as behind an earlier line that ran.
            line.outcome = walk == kReleaseNotRepeated ? LineOutcome::releaseNotReached
                                                       : LineOutcome::earlierLineRuns;
            continue;
        }
        switch (walker.verdictOf(position)) {
        case CandidateVerdict::runs:
            line.outcome = LineOutcome::runs;
            // Only the line that runs has its run commands checked against this machine.
            line.runs = checkRuns(line.facts, machine);
            break;
        case CandidateVerdict::conditionFails:
            line.outcome = LineOutcome::conditionFails;
            break;
        case CandidateVerdict::releaseStops:
            line.outcome = LineOutcome::releaseStops;
            break;
        }
        line.saw = walker.witness(position);
        // The first record's condition bits decide whether the console note applies.
        const DWORD conditionBits = table[position]->cmdInfoList.front()->Condition;
        line.consoleInFront = line.saw.windowAsked &&
                              (conditionBits & (kForegroundClass | kParentClass)) &&
                              machine.frontIsThisConsole();
        // A device condition judged with no device reported gets the device note.
        line.deviceUnknown = line.saw.deviceAsked && !result.device;
    }
    // An empty list means no line had the button at all. Otherwise an S_OK from the walk means a
    // line ran.
    result.outcome = result.lines.empty() ? ButtonOutcome::noLineHasButton
                     : walk == S_OK       ? ButtonOutcome::lineRuns
                                          : ButtonOutcome::noLineRuns;
    return result;
}

// The tables the running Zapper may have loaded, for a table of `source` changed since its
// start: for a user's copy, what the copy and the master make; under the machine's policy, the
// user's copy too, which a Zapper started before the policy loaded.
std::vector<Key> tablesLoadedBefore(Source source, const Key& root, const Key* master,
                                    MachineFacts& machine) {
    // For a user's copy, the candidates come from the copy and the master, and there are none
    // without a master. For any other source they come from the user's copy and this table, and
    // the copy itself is tried first.
    std::vector<Key> tables;
    if (source == Source::user) {
        if (master) {
            tables = tablesZapperMayHaveLoaded(root, *master);
        }
    } else if (const Key* copy = machine.userCopy()) {
        tables = tablesZapperMayHaveLoaded(*copy, root);
        tables.insert(tables.begin(), *copy);
    }
    return tables;
}

const ExplainedLine* lineThatRuns(const Explanation& explanation) {
    for (const ExplainedLine& line : explanation.lines) {
        if (line.outcome == LineOutcome::runs) {
            return &line;
        }
    }
    return nullptr;
}

} // namespace

Explanation explainButton(const Key& root, Source source, const ButtonId& id, bool released,
                          MachineFacts& machine, const std::optional<DeviceId>& device,
                          const Explanation* press) {
    // The running Zapper's window and loaded digest are read once for each explanation.
    const RunningZapper zapper = machine.runningZapper();
    ZapperView view = zapper.running ? ZapperView::running : ZapperView::notRunning;
    const Key* explained = &root;
    Key nextStart;
    const Key* master = source == Source::user ? machine.master() : nullptr;
    // Holds only for the user's table, when the master says the next start copies it over this
    // copy.
    const bool copiesMaster = master && nextStartCopiesMaster(*master, root);
    StillRunning still;
    // A digest of 0 means unknown, and a source Zapper does not load cannot have changed under it.
    // Only a known digest that differs marks the table as changed since Zapper started.
    if (zapperLoadsIt(source) && zapper.running && zapper.loadedDigest != 0 &&
        zapper.loadedDigest != loadedDigest(root)) {
        // Zapper read the table once, at its start; the table has changed since. The table it
        // loaded is known when one made from what the machine holds now is that table again.
        view = ZapperView::changedSinceStart;
        for (const Key& loaded : tablesLoadedBefore(source, root, master, machine)) {
            // The first candidate whose digest matches the loaded one is explained as Zapper runs
            // it; later matches are ignored.
            if (!still.known && loadedDigest(loaded) == zapper.loadedDigest) {
                Explanation before = explainTable(loaded, source, id, released, machine, device,
                                                  ZapperView::running);
                still.known = true;
                still.outcome = before.outcome;
                for (ExplainedLine& line : before.lines) {
                    // Only that table's running line is kept, to tell what the running Zapper
                    // still does.
                    if (line.outcome == LineOutcome::runs) {
                        still.line = std::move(line);
                    }
                }
            }
        }
    }
    // When Zapper is not running, or will reload, the table explained is the one its next start
    // makes: the copy with the master copied over it.
    if (view != ZapperView::running && copiesMaster) {
        nextStart = copiedOver(root, *master);
        explained = &nextStart;
    }
    Explanation result = explainTable(*explained, source, id, released, machine, device, view);
    result.stillRunning = std::move(still);
    // Only Source::machineUnderPolicy marks the policy as deciding.
    result.policyDecides = source == Source::machineUnderPolicy;
    result.nextStartCopiesMaster = copiesMaster;
    if (copiesMaster) {
        const Value* version = findValue(*master, kCurrentVersion);
        result.masterVersion = version ? valueText(*version) : std::wstring();
    }
    // A release where no line runs is looked at again. If the press's running line held keys, the
    // release lets them go; otherwise, or without `press`, there is nothing to do.
    if (released && (result.outcome == ButtonOutcome::noLineRuns)) {
        // Zapper lets the keys a hold line pressed go up at the release, whatever runs.
        const ExplainedLine* held = press ? lineThatRuns(*press) : nullptr;
        const std::wstring keys = held ? heldKeysOf(held->facts) : std::wstring();
        if (!keys.empty()) {
            result.outcome = ButtonOutcome::releaseLetsGo;
            result.heldBy = held->set + L"\\" + held->valueName;
            result.heldKeys = keys;
        } else {
            result.outcome = ButtonOutcome::releaseNothingToDo;
        }
    }
    return result;
}

namespace {

// A line's records in words, each after "do", and what its run commands start.
std::wstring doesText(const ExplainedLine& line) {
    const LineFacts& facts = line.facts;
    std::wstring does;
    // facts.records runs parallel to the line's cmdInfoList. Each record is followed by those of
    // its run checks that start something.
    for (size_t i = 0; i < facts.records.size(); ++i) {
        does +=
            L"        do     " + recordText(*facts.line->cmdInfoList[i], facts.records[i]) + L"\n";
        for (const RunCheck& run : line.runs) {
            if (run.record == i && !run.startsNothing()) {
                does += L"        starts " + whatStarts(run) + L"\n";
            }
        }
    }
    return does;
}

// Why the line that runs starts nothing, for its verdict: the first run command that does.
std::wstring startsNothingText(const ExplainedLine& line) {
    for (const RunCheck& run : line.runs) {
        if (!run.startsNothing()) {
            continue;
        }
        std::wstring why = whyNothingStarts(run);
        // A run command that fails in Zapper ends its line: what comes after it does not run.
        const CmdInfo& record = *line.facts.line->cmdInfoList[run.record];
        // A record with command bits besides the run bit, or any later record, is further work
        // that a failing run command cuts off.
        const bool more = (record.dwCmdType & (kCommandClassBits & ~kRunCommandBit)) != 0 ||
                          run.record + 1 < line.facts.records.size();
        if (run.failsInZapper() && more) {
            why += L"; the rest of the line does not run";
        }
        return why;
    }
    return std::wstring();
}

// The verdict of the line that runs, and of the button: "runs", "would run", ...
struct Words {
    std::wstring runs;   // "runs"
    std::wstring zapper; // "Zapper runs"
    std::wstring earlier;
    std::wstring nothing; // "No line runs"
};

Words wordsFor(ZapperView view) {
    // Each view has its own wording; changedSinceStart takes the next start's words after the
    // switch.
    switch (view) {
    case ZapperView::running:
        return {L"runs", L"Zapper runs", L"an earlier line already runs", L"No line runs"};
    case ZapperView::notRunning:
        return {L"would run", L"Zapper would run", L"an earlier line would run first",
                L"No line would run"};
    case ZapperView::changedSinceStart:
        break;
    }
    return {L"would run from Zapper's next start", L"From its next start Zapper would run",
            L"an earlier line would run first", L"From its next start no line would run"};
}

// What the running Zapper still does, for a table changed since it started.
std::wstring changedText(const Explanation& explanation) {
    const bool policy = explanation.policyDecides;
    std::wstring text =
        policy ? L"changed since Zapper started: the running Zapper loaded its table before this "
                 L"master was changed, or before the machine's policy was set, and Zapper reads "
                 L"its table only when it starts.\n"
               : L"changed since Zapper started: this copy was changed after the running Zapper "
                 L"loaded it, and Zapper reads its table only when it starts.\n";
    // Under the policy the table it is known to have loaded is the user's copy.
    const std::wstring loaded =
        policy ? L"The running Zapper started before the policy and loaded the user's copy; " : L"";
    const StillRunning& still = explanation.stillRunning;
    // Three cases: no rebuilt table matched the loaded digest, a rebuilt table ran a line for this
    // button, or it ran none.
    if (!still.known) {
        text += L"The running Zapper still runs the lines it loaded then, which the checker "
                L"cannot see any more.";
    } else if (still.line) {
        const ExplainedLine& line = *still.line;
        text += loaded + (policy ? L"it" : L"The running Zapper") + L" still runs " + line.set +
                L"\\" + line.valueName + L" for this button, as it loaded it:\n    " +
                line.facts.text + L"\n" + doesText(line);
    } else {
        text += loaded + (policy ? L"with" : L"With") +
                L" the lines it loaded then, the running Zapper runs no line for this button.";
    }
    // The first and third cases end without a newline. One is added so the next-start sentence
    // starts on a line of its own.
    if (text.back() != L'\n') {
        text += L"\n";
    }
    return text +
           L"The change takes effect at Zapper's next start (end it with \"Zapper.exe "
           L"/exit\" and start it again, or sign out and in); what follows is what that "
           L"start runs" +
           (policy ? L": this master, as the policy decides.\n" : L".\n");
}

// A release in one verdict.
std::wstring releaseText(const Explanation& explanation, const Words& words) {
    switch (explanation.outcome) {
    case ButtonOutcome::lineRuns:
        for (const ExplainedLine& line : explanation.lines) {
            if (line.outcome == LineOutcome::runs) {
                return L"release: " + words.zapper + L" " + line.set + L"\\" + line.valueName +
                       L" again: its held keys go up\n" + doesText(line);
            }
        }
        break;
    case ButtonOutcome::releaseLetsGo:
        // Drops the last word of the phrase, so "Zapper runs" becomes "Zapper" and the sentence
        // reads "Zapper lets go of ...".
        return L"release: " + words.zapper.substr(0, words.zapper.rfind(L' ')) + L" lets go of " +
               explanation.heldKeys + L", which the hold line " + explanation.heldBy +
               L" pressed; no line runs again (the line that ran for the "
               L"press no longer applies)\n";
    case ButtonOutcome::noLineHasButton:
        return L"release: nothing to do (no line has the button)\n";
    default:
        break;
    }
    // Reached for every other outcome, including lineRuns when no line is marked runs.
    return L"release: nothing to do (not a hold line)\n";
}

} // namespace

std::wstring explanationText(const Explanation& explanation, const std::wstring& linesHeading) {
    // A refused table gets only the refusal text.
    if (!explanation.zapperStarts()) {
        return refusalText(explanation.refusals);
    }
    const Words words = wordsFor(explanation.zapper);
    std::wstring out;
    if (explanation.zapper == ZapperView::changedSinceStart) {
        out += changedText(explanation);
    }
    if (explanation.nextStartCopiesMaster) {
        out += L"Zapper's next start copies the master (version " + explanation.masterVersion +
               L") over this copy first" +
               (explanation.zapper == ZapperView::running
                    ? std::wstring(L"; until then Zapper runs this copy as it is.\n")
                    : std::wstring(L": this is the copy that start loads.\n"));
    }
    // A release gets a single verdict after the notes, without the listing of lines.
    if (explanation.released) {
        return out + releaseText(explanation, words);
    }
    out += linesHeading;
    std::wstring runs;
    for (const ExplainedLine& line : explanation.lines) {
        const LineFacts& facts = line.facts;
        const std::wstring name = line.set + L"\\" + line.valueName;
        std::wstring text = L"    " + facts.text + L"\n";
        // Tells why a ContentsSelect line is loaded at all: the machine was identified and the
        // machine table does not list it. Lines of off sets leave the note out.
        if (facts.contentsSelect && explanation.machine && !explanation.machine->listed &&
            line.outcome != LineOutcome::setOff) {
            text += L"    (named ContentsSelect: loaded, since the machine table does not list "
                    L"this machine: " +
                    machineText(explanation) + L")\n";
        }
        std::wstring when;
        std::wstring saw;
        // Only kept lines have records, so a dropped line shows no condition and nothing seen.
        if (facts.kept()) {
            const CmdInfo& first = *facts.line->cmdInfoList.front();
            when = L"        when   " + conditionText(first) + L"\n";
            const std::wstring seen = sawText(line.saw, first);
            saw = (seen.empty() ? L"" : L"        saw    " + seen + L"\n") +
                  (line.consoleInFront ? kConsoleNote : L"") +
                  (line.deviceUnknown ? deviceNote(first) : L"");
        }
        out += L"  " + name;
        switch (line.outcome) {
        case LineOutcome::runs: {
            const std::wstring nothing = startsNothingText(line);
            const std::wstring verdict =
                nothing.empty() ? L"" : L", but starts nothing: " + nothing;
            out += L"  " + words.runs + verdict + L"\n" + text + when + saw + doesText(line);
            // runs keeps the running line's name, verdict and records for the closing sentence; if
            // several lines ran, it holds the last one's.
            runs = name + verdict + L"\n" + doesText(line);
            break;
        }
        case LineOutcome::conditionFails:
            out += L"  skipped: its condition does not hold\n" + text + when + saw;
            break;
        case LineOutcome::earlierLineRuns:
            out += L"  skipped: " + words.earlier + L"\n" + text;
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
        case LineOutcome::setNeverActive:
            out += L"  skipped: its set " + line.set +
                   L" can never be active: a set is active only when its name contains \"" +
                   kSetSwitchMark + L"\"\n" + text;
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
    // Printed in addition to the outcome sentence, not instead of it.
    if (!explanation.anySetActive) {
        out += L"No set of this table is active, so no button does anything.\n";
    }
    switch (explanation.outcome) {
    case ButtonOutcome::noLineHasButton:
        out += L"No line of this table has the button " + button + L".\n";
        break;
    case ButtonOutcome::lineRuns:
        out += words.zapper + L" " + runs;
        break;
    default:
        out += words.nothing + L" for the button " + button + L" now.\n";
        break;
    }
    return out;
}

// A draft line in the table's plain hexadecimal: the id goes into the name and again into fields,
// with the key command bit and the draft key at the end. FFBC:88:0D starts
// "Learned_FFBC_88_D,D,FFBC,88,", and the fields between stay 0 or empty.
std::wstring draftLine(const ButtonId& id) {
    return L"Learned_" + plainHex(id.usagePage) + L"_" + plainHex(id.usage) + L"_" +
           plainHex(id.buttonCode) + L"," + plainHex(id.buttonCode) + L"," +
           plainHex(id.usagePage) + L"," + plainHex(id.usage) + L",0,0,0,0,,0," +
           plainHex(kKeyCommandBit) + L"," + plainHex(kDraftKey);
}

} // namespace tablecheck

// Why a button does what it does: every line of a table that has the button, in the order
// Zapper walks them, with the one that runs now and why each other one does not, read from
// the machine as it is (discs, windows, the firmware's Rozuroz IV state) through Zapper's own
// walk and conditions. The explanation is a set of facts; its text is rendered from them.
#pragma once

#include "Conditions.h"
#include "LineCheck.h"
#include "MachineTable.h"
#include "RunCheck.h"
#include "SysBridgeHelper.h"
#include "TableCheck.h"

#include <optional>
#include <string>
#include <vector>

namespace tablecheck {

struct ButtonId {
    DWORD usagePage = 0;
    DWORD usage = 0;
    DWORD buttonCode = 0;
};

// "FFBC:88:0D": the usage page, the usage and the button code in hexadecimal.
[[nodiscard]] bool parseButtonId(const std::wstring& text, ButtonId& id);
std::wstring buttonIdText(const ButtonId& id);
// The button of the first line, active set or not, whose name field is `name` (any case).
[[nodiscard]] bool findButtonNamed(const Key& root, const std::wstring& name, ButtonId& id);
// The line name of the table closest to `name`, for a name that is no line's: a few letters
// apart at most; empty when none is that close.
std::wstring closestLineName(const Key& root, const std::wstring& name);

// The Zapper running in this session, as the checker sees it.
struct RunningZapper {
    bool running = false;
    DWORD loadedDigest = 0; // the fingerprint of the table it loaded; 0 while it loads none
};

// What the explanation asks of the machine besides the conditions, each only when a line of
// the button needs it.
class MachineFacts {
public:
    virtual ~MachineFacts() = default;
    // The hardware library, for the Rozuroz IV condition.
    virtual SysBridgeHelper& bridge() = 0;
    // The machine's ids and whether the machine table lists them, as Zapper works it out at
    // its start, and the table's path.
    virtual const MachineModel& machine() = 0;
    virtual const std::wstring& machineTable() = 0;
    // Whether the window in front is the console the checker runs in.
    virtual bool frontIsThisConsole() = 0;
    // The running Zapper, if any.
    virtual RunningZapper runningZapper() = 0;
    // The machine's master, which Zapper's next start may copy over a user's copy; null when
    // there is none.
    virtual const Key* master() = 0;
    // The user's copy, which a Zapper started before the machine's policy loaded; null when
    // there is none.
    virtual const Key* userCopy() = 0;
    // The run command's install test, with Zapper's folder for Startpad.exe and Tunerdesk.exe.
    virtual ProgramFound findProgram(const std::wstring& executable) = 0;
    virtual bool fileExists(const std::wstring& path) = 0;
    // What the launchers find, each with its own lookups.
    virtual const LauncherApps& launcherApps() = 0;
};

// The machine the checker runs on: the hardware library loaded by name as Zapper loads it,
// the first time it is needed, and the machine table beside the checker, which the installer
// puts beside Zapper.
class ThisMachine : public MachineFacts {
public:
    // `atPrompt`: the checker explains at its console's prompt, where its own console may be
    // in front; not so while it listens to the remote control, when the window in front is
    // the one a press meets.
    explicit ThisMachine(bool atPrompt = true) : atPrompt_(atPrompt) {}

    SysBridgeHelper& bridge() override;
    const MachineModel& machine() override;
    const std::wstring& machineTable() override;
    bool frontIsThisConsole() override;
    RunningZapper runningZapper() override;
    const Key* master() override;
    const Key* userCopy() override;
    ProgramFound findProgram(const std::wstring& executable) override;
    bool fileExists(const std::wstring& path) override;
    const LauncherApps& launcherApps() override;

private:
    // Zapper's folder: the running Zapper's, else the checker's own, where the installer puts
    // it beside Zapper.
    const std::wstring& zapperFolder();

    bool atPrompt_;
    SysBridgeHelper bridge_;
    std::optional<MachineModel> machine_;
    std::wstring machineTable_;
    std::optional<Key> master_;
    std::optional<Key> userCopy_;
    std::wstring zapperFolder_;
    std::optional<LauncherApps> launcherApps_;
};

// What became of one line that has the button.
enum class LineOutcome {
    runs,                   // the line Zapper runs
    conditionFails,         // its first record's condition does not hold: the walk goes on
    earlierLineRuns,        // not reached: an earlier line runs
    releaseStops,           // a release met it first, and it holds no keys: nothing runs
    releaseNotReached,      // not reached: the release stopped at an earlier line
    setOff,                 // its set is not active
    setNeverActive,         // its set is switched on, but its name lacks the mark of a set
    dropped,                // Zapper drops it when it loads the table (facts.drop says why)
    skippedOnListedMachine, // named ContentsSelect, on a machine the machine table lists
};

struct ExplainedLine {
    std::wstring set;
    std::wstring valueName;
    LineOutcome outcome = LineOutcome::setOff;
    LineFacts facts;
    ConditionWitness saw;        // what its condition saw, when it was asked
    bool consoleInFront = false; // its test of the window in front met the checker's console
    std::vector<RunCheck> runs;  // for the line that runs: what its run commands start
    bool deviceUnknown = false;  // its device condition met an explanation without a press

    // The line runs, but one of its run commands starts nothing.
    bool startsNothing() const;
};

// How the press or the release of the button ends.
enum class ButtonOutcome {
    zapperDoesNotStart, // the table ends Zapper's start: no button does anything
    lineRuns,           // a line runs (for a release: a hold line runs again)
    noLineRuns,
    noLineHasButton,
    releaseLetsGo,      // a release: the hold line the press ran no longer applies, and
                        // Zapper lets its held keys go up
    releaseNothingToDo, // a release, after a press that holds no keys
};

// How the table explained stands to the running Zapper.
enum class ZapperView {
    running,           // the running Zapper runs this table now
    notRunning,        // no Zapper runs: what it would run
    changedSinceStart, // the table Zapper loads changed after the running Zapper loaded it:
                       // what Zapper's next start would run; the running one runs what it
                       // loaded
};

// What the running Zapper still runs for the button, with the table it loaded at its start,
// for a table changed since: known when that table can be made out (the copy with the master's
// values copied over it, as Zapper's start copied them, has the fingerprint Zapper took; under
// the machine's policy, the user's copy that a Zapper started before the policy loaded).
struct StillRunning {
    bool known = false;
    ButtonOutcome outcome = ButtonOutcome::noLineHasButton;
    std::optional<ExplainedLine> line; // the line it runs
};

struct Explanation {
    ButtonId button;
    bool released = false;
    // The device that pressed the button, for a press heard; none when the button is only
    // named, as the device is known only when it is pressed.
    std::optional<DeviceId> device;
    ButtonOutcome outcome = ButtonOutcome::noLineHasButton;
    ZapperView zapper = ZapperView::running;
    // The table is the master, which the machine's policy makes Zapper load.
    bool policyDecides = false;
    std::vector<Finding> refusals; // why Zapper does not start
    // The lines of the active sets in Zapper's order, then those of the sets that are off.
    std::vector<ExplainedLine> lines;
    // The machine, when a line named ContentsSelect asked for it.
    std::optional<MachineModel> machine;
    std::wstring machineTable;
    // Whether the table has an active set at all.
    bool anySetActive = true;
    // For a user's copy: Zapper's next start copies the master (its version) over it first;
    // the explanation of what the next start runs is of the copy that leaves.
    bool nextStartCopiesMaster = false;
    std::wstring masterVersion;
    // With ZapperView::changedSinceStart.
    StillRunning stillRunning;
    // For a release, the hold line whose keys the press left down, and those keys in words.
    std::wstring heldBy;
    std::wstring heldKeys;

    bool zapperStarts() const { return outcome != ButtonOutcome::zapperDoesNotStart; }
    bool lineRuns() const { return outcome == ButtonOutcome::lineRuns; }
};

// The explanation for a press of the button, or with `released` for its release, now, of the
// table `root` read from `source`; by `device` when the press was heard from one, and without
// a device otherwise, as Zapper judges a wake-up code. First come the checks that make Zapper
// refuse the table at its start. For the table Zapper loads (the user's copy, or the master
// under the machine's policy) it weighs the running Zapper, and for a user's copy what
// Zapper's next start copies. A release is explained after its press (`press`, when known): whether
// it left keys down.
Explanation explainButton(const Key& root, Source source, const ButtonId& id, bool released,
                          MachineFacts& machine,
                          const std::optional<DeviceId>& device = std::nullopt,
                          const Explanation* press = nullptr);

// The explanation in words: how the table stands to the running Zapper, `linesHeading`, each
// line with its verdict, then what runs; a release in one verdict.
std::wstring explanationText(const Explanation& explanation,
                             const std::wstring& linesHeading = std::wstring());

// That Zapper does not start with the table, and the findings that say why.
std::wstring refusalText(const std::vector<Finding>& refusals);

// A line for the button, ready to paste into a set of a table file: it presses F13, which no
// application uses, in place of the keys the button is to send.
std::wstring draftLine(const ButtonId& id);
constexpr wchar_t kDraftNote[] =
    L"# a draft line: put it into an active set; 7C is F13, which no application uses: put the "
    L"keys the button is to send in its place";

} // namespace tablecheck

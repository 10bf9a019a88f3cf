// Why a button does what it does: every line of a table that has the button, in the order
// Zapper walks them, with the one that runs now and why each other one does not, read from
// the machine as it is (discs, windows, the firmware's Rozuroz IV state) through Zapper's own
// walk and conditions.
#pragma once

#include "MachineTable.h"
#include "SysBridgeHelper.h"
#include "TableCheck.h"

#include <optional>
#include <string>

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

struct Explanation {
    std::wstring text;
    bool zapperStarts = true; // false: Zapper ends at its start with this table
    bool lineRuns = false;    // a line runs now
    bool hasLine = false;     // some line of the table, in an active set or not, has the button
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

private:
    bool atPrompt_;
    SysBridgeHelper bridge_;
    std::optional<MachineModel> machine_;
    std::wstring machineTable_;
};

// The explanation for a press of the button, or with `released` for its release, now, of the
// table `root` read from `source`. First come the checks that make Zapper refuse the table at
// its start. Without `zapperRunning` it says what Zapper would run.
Explanation explainButton(const Key& root, Source source, const ButtonId& id, bool released,
                          MachineFacts& machine, bool zapperRunning = true);

// That Zapper does not start with the table, and the findings that say why.
std::wstring refusalText(const std::vector<Finding>& refusals);

// A line for the button, ready to paste into a set of a table file: it presses F13, which no
// application uses, in place of the keys the button is to send.
std::wstring draftLine(const ButtonId& id);
constexpr wchar_t kDraftNote[] =
    L"# a draft line: put it into an active set; 7C is F13, which no application uses: put the "
    L"keys the button is to send in its place";

} // namespace tablecheck

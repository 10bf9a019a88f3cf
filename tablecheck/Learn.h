// Listens to the remote control beside a running Zapper and explains each button as it is
// pressed: the event and its device, the lines of the table for it, and a draft line for a
// button that has none.
#pragma once

#include "Model.h"
#include "TableCheck.h"

#include <functional>
#include <string>

namespace tablecheck {

// Receives the remote control's three collections on a hidden window of its own, as Zapper
// does, and writes to `out`, for each report, the event, the device that sent it and the
// explanation of `root` (read from `source`) for it now, by that device; a press of a button
// without a line gets a draft line. Ends after `presses` presses (0: never) or when the
// console's Ctrl+C or Ctrl+Break arrives. False, with `problem` set, when the collections
// cannot be registered.
[[nodiscard]] bool learnButtons(const Key& root, Source source, unsigned presses,
                                const std::function<void(const std::wstring&)>& out,
                                std::wstring& problem);

// What one decoded report is to the listening, given the reports before it.
enum class ReportKind {
    press,        // a button goes down
    repeat,       // the same button's press again, with no release between: the same press
    release,      // the last press comes up
    strayRelease, // a release with no press of its collection before it: Zapper ignores it
};

// Keeps the press/release bookkeeping of the listening as Zapper keeps its own.
class PressTracker {
public:
    // The kind of the report; a release's `event` becomes the press it stands for.
    ReportKind track(ButtonEvent& event, bool released);

private:
    ButtonEvent lastPress_ = {};
    bool down_ = false; // the last press has had no release yet
};

// Ends a running learnButtons as the console's Ctrl+C does; for another thread.
void stopLearning();

} // namespace tablecheck

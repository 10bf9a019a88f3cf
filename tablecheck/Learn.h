// Listens to the remote control beside a running Zapper and explains each button as it is
// pressed: the event, the lines of the table for it, and a draft line for a button that has
// none.
#pragma once

#include "TableCheck.h"

#include <functional>
#include <string>

namespace tablecheck {

// Receives the remote control's three collections on a hidden window of its own, as Zapper
// does, and writes to `out`, for each report, the event and the explanation of `root` (read
// from `source`) for it now; a press of a button without a line gets a draft line. Ends after
// `presses` presses (0: never) or when the console's Ctrl+C or Ctrl+Break arrives. False, with
// `problem` set, when the collections cannot be registered.
[[nodiscard]] bool learnButtons(const Key& root, Source source, unsigned presses,
                                const std::function<void(const std::wstring&)>& out,
                                std::wstring& problem);

// Ends a running learnButtons as the console's Ctrl+C does; for another thread.
void stopLearning();

} // namespace tablecheck

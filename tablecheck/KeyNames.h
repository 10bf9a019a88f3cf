// Key codes as the names people know them by, for the listing of key commands.
#pragma once

#include "KeyCommand.h"

#include <string>

namespace tablecheck {

// The chords a key command sends: "Ctrl+R, then Enter".
std::wstring chordsText(const KeyCommand& command);

} // namespace tablecheck

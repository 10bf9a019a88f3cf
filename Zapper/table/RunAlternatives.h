// The alternatives text of a run command: a comma-separated list, read with the table's field
// reader, of alternatives, each an executable name or path, optionally followed by a blank and
// the argument text. The run command tries them in order; the table checker lists them.
#pragma once

#include "Model.h"

#include <string>
#include <string_view>
#include <vector>

struct RunAlternative {
    std::wstring executable;
    std::wstring arguments; // without its leading blanks
};

// Reads the next alternative from `list`, a reader with the default separator and quote whose
// line holds what is left of the alternatives text, and splits it at its first blank. The
// reader's result: 0 when more may follow, kTokenLast for the last one, kTokenUnclosed when a
// quote is not closed (nothing is read).
[[nodiscard]] HRESULT readRunAlternative(Context& list, RunAlternative& alternative);

// The alternatives of a whole text, as far as they can be read: a quote without its closing
// quote ends the list, and the alternatives before it are still tried.
struct RunAlternatives {
    std::vector<RunAlternative> readable;
    bool unclosedQuote = false;
};
[[nodiscard]] RunAlternatives readRunAlternatives(std::wstring_view text);

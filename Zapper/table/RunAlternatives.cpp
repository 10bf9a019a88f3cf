/*
 * Splits a run command's alternatives text field by field, and each field at its first blank.
 */
#include "RunAlternatives.h"

HRESULT readRunAlternative(Context& list, RunAlternative& alternative) {
    std::wstring text;
    const HRESULT read = list.getNextToken(text);
    if (read == kTokenUnclosed) {
        return read;
    }
    Context words;
    words.separator = L" ";
    words.line = text;
    (void)words.getNextToken(alternative.executable); // a blank is no quote: cannot fail
    // The words reader leaves the blanks before the arguments at the front of its line; they are
    // skipped here, so "app.exe  -x" gives app.exe and -x.
    const size_t start = words.line.find_first_not_of(L' ');
    alternative.arguments = start == std::wstring::npos ? std::wstring() : words.line.substr(start);
    return read;
}

RunAlternatives readRunAlternatives(std::wstring_view text) {
    RunAlternatives alternatives;
    Context list;
    list.line = text;
    for (;;) {
        RunAlternative alternative;
        const HRESULT read = readRunAlternative(list, alternative);
        if (read == kTokenUnclosed) {
            alternatives.unclosedQuote = true;
            return alternatives;
        }
        // Empty fields, as in "a,,b", are kept as alternatives too.
        alternatives.readable.push_back(std::move(alternative));
        if (read == kTokenLast) {
            return alternatives;
        }
    }
}

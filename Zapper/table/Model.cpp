/*
 * Empties the button table and reads one quoted, separator-delimited field at a time. Both
 * readField forms share the view-based one, which counts offsets from where the field starts and
 * never copies the text. getNextToken runs it over `line` from its front and then drops what it
 * consumed, so each call sees the next field together with the separator ahead of it.
 */
#include "Model.h"

void clearButtonTable(ButtonTable& table) noexcept {
    for (auto& button : table) {
        for (auto& record : button->cmdInfoList) {
            record.reset();
        }
        button->cmdInfoList.clear();
        button.reset();
    }
    table.clear();
}

namespace {

// line[position, position + count), without the quote characters at either end when
// `stripQuotes`.
std::wstring_view fieldOf(std::wstring_view line, size_t position, size_t count, wchar_t quote,
                          bool stripQuotes) {
    size_t first = position;
    size_t last = position + count;
    if (stripQuotes) {
        while (first < last && line[first] == quote) {
            ++first;
        }
        while (last > first && line[last - 1] == quote) {
            --last;
        }
    }
    return line.substr(first, last - first);
}

} // namespace

HRESULT Context::getNextToken(std::wstring& field) {
    size_t position = 0;
    // Reading into the member `token` first leaves `field` as it was when a quote is unclosed;
    // `line` is then left untouched as well.
    const HRESULT result = readField(line, position, token);
    if (result == kTokenUnclosed) {
        return result;
    }
    line.erase(0, position);
    field = token;
    return result;
}

HRESULT Context::readField(std::wstring_view text, size_t& position, std::wstring& field) const {
    std::wstring_view part;
    const HRESULT result = readField(text, position, part);
    if (result != kTokenUnclosed) {
        field.assign(part.data(), part.size());
    }
    return result;
}

HRESULT Context::readField(std::wstring_view text, size_t& position,
                           std::wstring_view& field) const {
    // The separator and the quote count only when they are exactly one character long.
    const bool hasSeparator = separator.size() == 1;
    const bool hasQuote = quote.size() == 1;
    const wchar_t s = hasSeparator ? separator[0] : L'\0';
    const wchar_t q = hasQuote ? quote[0] : L'\0';
    const size_t start = position;
    const size_t rest = text.size() - start;
    constexpr size_t kAll = std::wstring_view::npos;

    // Takes the `count` characters at `offset` from the start as the field, then moves past
    // the first `consumed` characters (all that are left for kAll).
    auto take = [&](size_t offset, size_t count, bool stripQuotes, size_t consumed,
                    HRESULT result) {
        // Stripping drops every quote character at either end, not just one.
        field = fieldOf(text, start + offset, count, q, stripQuotes && hasQuote);
        position = consumed == kAll ? text.size() : start + consumed;
        return result;
    };
    // Where `c` is next found at or after `offset`, counted from the start; kAll when not.
    auto find = [&](wchar_t c, size_t offset) {
        for (size_t i = start + offset; i < text.size(); ++i) {
            if (text[i] == c) {
                return i - start;
            }
        }
        return kAll;
    };

    if (rest == 0) {
        return take(0, 0, false, kAll, kTokenLast);
    }
    if (hasSeparator && text[start] == s) {
        if (rest == 1) {
            // A trailing separator gives an empty field with S_OK; the next call finds nothing
            // left and reports kTokenLast, so "a," reads "a", "" and "".
            return take(0, 0, false, kAll, S_OK);
        }
        if (text[start + 1] == s) {
            // Two separators in a row give an empty field; only the first is consumed, so the
            // second starts the next field.
            return take(0, 0, false, 1, S_OK);
        }
        if (hasQuote && text[start + 1] == q) {
            const size_t closing = find(q, 2);
            if (closing == kAll) {
                return kTokenUnclosed;
            }
            // For `,"a,b",c` the closing quote is 5 characters in, the field `"a,b"` is stripped
            // to a,b, and position moves onto the second comma.
            return take(1, closing, true, closing + 1, S_OK);
        }
        const size_t next = find(s, 1);
        if (next == kAll) {
            return take(1, rest - 1, false, kAll, kTokenLast);
        }
        return take(1, next - 1, false, next, S_OK);
    }
    if (hasQuote && text[start] == q) {
        if (rest == 1) {
            return kTokenUnclosed;
        }
        if (text[start + 1] == q) {
            // An empty quoted pair at the front is an empty field; both quotes are consumed.
            return take(0, 0, false, 2, S_OK);
        }
        const size_t closing = find(q, 1);
        if (closing == kAll) {
            return kTokenUnclosed;
        }
        return take(0, closing + 1, true, closing + 1, S_OK);
    }
    // Without a one-character separator, the whole rest is one last field.
    const size_t next = hasSeparator ? find(s, 0) : kAll;
    if (next == kAll) {
        return take(0, rest, false, kAll, kTokenLast);
    }
    // For "abc,def" the field is abc, and position stops on the comma at 3.
    return take(0, next, false, next, S_OK);
}

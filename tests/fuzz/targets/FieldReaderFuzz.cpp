// The field reader over any line, with the separators and quotes its users set: the default
// comma and double quote, the blank of the run command's words, and texts of other lengths,
// which never count.
#include "FuzzInput.h"
#include "Model.h"

namespace {

std::wstring delimiter(fuzz::Input& input, const wchar_t* standard) {
    switch (input.byte() % 5) {
    case 0:
        return standard;
    case 1:
        return L" ";
    case 2:
        return L"";
    case 3:
        return std::wstring(2, standard[0]);
    default:
        return std::wstring(1, static_cast<wchar_t>(input.byte() | (input.byte() << 8)));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    Context context;
    context.separator = delimiter(input, L",");
    context.quote = delimiter(input, L"\"");
    context.line = input.wideToZero();

    // Every call that reads a field shortens the line, so a line of n characters is read
    // after at most n + 1 calls.
    const std::size_t bound = context.line.size() + 1;
    for (std::size_t call = 0; call <= bound; ++call) {
        const std::wstring before = context.line;
        std::wstring field = L"stale";
        const HRESULT result = context.getNextToken(field);
        FUZZ_CHECK(result == S_OK || result == kTokenLast || result == kTokenUnclosed);
        if (result == kTokenUnclosed) {
            FUZZ_CHECK(context.line == before); // the line is left as it was
            return 0;
        }
        FUZZ_CHECK(field == context.token);
        FUZZ_CHECK(field.size() <= before.size());
        // The field is text of the line; a quoted one loses its quotes.
        FUZZ_CHECK(field.empty() || before.find(field) != std::wstring::npos);
        if (result == kTokenLast) {
            FUZZ_CHECK(context.line.empty());
            return 0;
        }
        FUZZ_CHECK(context.line.size() < before.size());
        FUZZ_CHECK(before.compare(before.size() - context.line.size(), std::wstring::npos,
                                  context.line) == 0); // what is left is the line's tail
    }
    FUZZ_CHECK(!"the reader did not come to the end of the line");
    return 0;
}

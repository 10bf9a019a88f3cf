// One debug-log line from any parts: the message's text argument (a path or a registry value
// in the programs), the time stamp, the source path, the tag, the level, the line number and
// the compiler's signature of the function; also the settings' raw values.
#include "FuzzInput.h"
#include "LogLine.h"

#include <cstdarg>
#include <cwchar>

namespace {

int assemble(wchar_t (&line)[kLogLineChars], const LogLineParts& parts, const wchar_t* format,
             ...) {
    va_list args;
    va_start(args, format);
    const int length = assembleLogLine(line, parts, format, args);
    va_end(args);
    return length;
}

std::string narrowToZero(fuzz::Input& input) {
    std::string text;
    while (input.left() > 0) {
        const char c = static_cast<char>(input.byte());
        if (c == '\0') {
            break;
        }
        text.push_back(c);
    }
    return text;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input input(data, size);
    const std::uint8_t flags = input.byte();
    const int rawSetting = static_cast<int>(input.byte() | (input.byte() << 8) |
                                            (input.byte() << 16) | (input.byte() << 24));
    const int lineNumber = static_cast<int>(input.byte() | (input.byte() << 8)) - 1000;
    const LogLevel level = static_cast<LogLevel>(static_cast<std::int8_t>(input.byte()));
    const std::string function = narrowToZero(input);
    const std::wstring timeStamp = input.wideToZero();
    const std::wstring source = input.wideToZero();
    const std::wstring tag = input.wideToZero();
    const std::wstring message = input.wideToZero();

    const LogProfile standard{true, 0, 0, L"log.txt", L"MM/dd "};
    const LogProfile tilehop{false, 2, 2, L"Touchpad.txt", L"yyyy-MM-dd "};
    FUZZ_CHECK(mapLogLevel(rawSetting) >= 0 && mapLogLevel(rawSetting) <= 3);
    // An unknown destination counts as none, in Tilehop as its kept-open file.
    const bool knownDestination = rawSetting >= 0 && rawSetting <= 4;
    FUZZ_CHECK(mapLogDestination(rawSetting, standard) == (knownDestination ? rawSetting : 0));
    FUZZ_CHECK(mapLogDestination(rawSetting, tilehop) == (knownDestination ? rawSetting : 2));
    const int form = mapTimeDateFormat(rawSetting);
    FUZZ_CHECK(form >= 0 && form <= 3);
    FUZZ_CHECK(mapFullSourcePath(rawSetting) == (rawSetting == 1));

    const wchar_t* shortName = shortSourceName(source.c_str());
    FUZZ_CHECK(std::wcschr(shortName, L'\\') == nullptr);

    wchar_t label[160];
    makeFunctionLabel(function.c_str(), label, sizeof label / sizeof label[0]);
    const std::size_t labelLength = std::wcslen(label);
    FUZZ_CHECK(labelLength >= 3 && labelLength < 160);
    FUZZ_CHECK(label[0] == L' ' && label[1] == L'(');
    // A name too long for the label is cut, closing parenthesis included.
    FUZZ_CHECK(labelLength == 159 || label[labelLength - 1] == L')');

    const LogLineParts parts{(flags & 1) != 0, 0xFFFFFFFFu, timeStamp.c_str(), source.c_str(),
                             (flags & 2) != 0, lineNumber,  tag.c_str(),       level,
                             function.c_str()};
    wchar_t line[kLogLineChars];
    std::wmemset(line, L'#', kLogLineChars);
    // The text as an argument is written literally; as the format itself (never done by the
    // programs, but a format of the suite's own with many conversions is) it must still end.
    const int length = (flags & 4) ? assemble(line, parts, L"%s = %s", L"pszName", message.c_str())
                                   : assemble(line, parts, L"%s", message.c_str());
    const std::size_t text = std::wcslen(line);
    FUZZ_CHECK(text <= static_cast<std::size_t>(kLogLineMaxText) + 1);
    FUZZ_CHECK(text > 0 && line[text - 1] == L'\n');
    if (length == kLogLineChars) {
        FUZZ_CHECK(text == static_cast<std::size_t>(kLogLineMaxText) + 1);
    } else {
        FUZZ_CHECK(length > 0 && static_cast<std::size_t>(length) == text);
        FUZZ_CHECK(std::wcsstr(line, message.c_str()) != nullptr);
    }
    return 0;
}

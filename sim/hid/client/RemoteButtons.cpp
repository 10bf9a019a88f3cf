/*
 * Turns button names, COLLECTION:CODE text and hex strings into buttons and input reports, and
 * formats report bytes back as hex. parseButton looks a bare name up in the namedButtons table,
 * and reads a colon form through parseDevice, parseNumber and the collection's code limit.
 * pressReport starts from releaseReport, a zeroed report as long as the descriptor facts make the
 * device's input report, and writes the code where that collection carries it. Descriptor facts
 * for the built-in devices are read once, on the first builtinFacts call, and kept from then on.
 */
#include "RemoteButtons.h"

#include <cwctype>

namespace hidsim {

namespace {

// Lowers each character on its own with towlower, so names compare without regard to case. It does
// no locale-aware folding of multi-character sequences.
std::wstring lower(std::wstring_view text) {
    std::wstring result(text);
    for (wchar_t& c : result) {
        c = static_cast<wchar_t>(std::towlower(c));
    }
    return result;
}

// The largest code a COLLECTION:CODE button may carry: 16 bits for consumer, which sends the code
// as two bytes, and 8 bits for the one-byte collections. Any other device gives 0, so parseButton
// refuses every code on it, the launcher included.
std::uint32_t largestCode(khs_device_index device) {
    switch (device) {
    case KHS_REMOTE_CONSUMER:
        return 0xFFFF;
    case KHS_REMOTE_FFBC:
    case KHS_REMOTE_FF00:
    case KHS_REMOTE_SYSTEM:
        return 0xFF;
    default:
        return 0;
    }
}

// Value of one hex digit in either case, or -1. Decimal parsing uses it too and refuses letters
// through the base check in parseNumber.
int hexDigit(wchar_t c) {
    if (c >= L'0' && c <= L'9') {
        return c - L'0';
    }
    c = static_cast<wchar_t>(std::towlower(c));
    if (c >= L'a' && c <= L'f') {
        return c - L'a' + 10;
    }
    return -1;
}

} // namespace

// A function-local static, built on first use and kept for the life of the process. parseButton
// searches it in order, so the first name that matches wins.
const std::vector<NamedButton>& namedButtons() {
    // Consumer and system control usages from the HID usage tables, Media Center button codes
    // on 0xFFBC. The codes on 0xFF00 are this simulation's own.
    static const std::vector<NamedButton> buttons = {
        {L"Start", KHS_REMOTE_FFBC, 0x0D},
        {L"DVDMenu", KHS_REMOTE_FFBC, 0x24},
        {L"LiveTV", KHS_REMOTE_FFBC, 0x25},
        {L"MyTV", KHS_REMOTE_FFBC, 0x46},
        {L"MyMusic", KHS_REMOTE_FFBC, 0x47},
        {L"RecordedTV", KHS_REMOTE_FFBC, 0x48},
        {L"MyPictures", KHS_REMOTE_FFBC, 0x49},
        {L"MyVideos", KHS_REMOTE_FFBC, 0x4A},
        {L"Guide", KHS_REMOTE_FFBC, 0x8D},
        {L"BrightnessUp", KHS_REMOTE_CONSUMER, 0x6F},
        {L"BrightnessDown", KHS_REMOTE_CONSUMER, 0x70},
        {L"ChannelUp", KHS_REMOTE_CONSUMER, 0x9C},
        {L"ChannelDown", KHS_REMOTE_CONSUMER, 0x9D},
        {L"Play", KHS_REMOTE_CONSUMER, 0xB0},
        {L"Pause", KHS_REMOTE_CONSUMER, 0xB1},
        {L"Record", KHS_REMOTE_CONSUMER, 0xB2},
        {L"FastForward", KHS_REMOTE_CONSUMER, 0xB3},
        {L"Rewind", KHS_REMOTE_CONSUMER, 0xB4},
        {L"Next", KHS_REMOTE_CONSUMER, 0xB5},
        {L"Previous", KHS_REMOTE_CONSUMER, 0xB6},
        {L"Stop", KHS_REMOTE_CONSUMER, 0xB7},
        {L"Eject", KHS_REMOTE_CONSUMER, 0xB8},
        {L"PlayPause", KHS_REMOTE_CONSUMER, 0xCD},
        {L"Mute", KHS_REMOTE_CONSUMER, 0xE2},
        {L"VolumeUp", KHS_REMOTE_CONSUMER, 0xE9},
        {L"VolumeDown", KHS_REMOTE_CONSUMER, 0xEA},
        {L"Home", KHS_REMOTE_CONSUMER, 0x223},
        {L"Back", KHS_REMOTE_CONSUMER, 0x224},
        {L"3D", KHS_REMOTE_FF00, 0x90},
        {L"Theater", KHS_REMOTE_FF00, 0x91},
        {L"Zoom", KHS_REMOTE_FF00, 0x92},
        {L"Webcam", KHS_REMOTE_FF00, 0x93},
        {L"Power", KHS_REMOTE_SYSTEM, 0x81},
        {L"Sleep", KHS_REMOTE_SYSTEM, 0x82},
        {L"WakeUp", KHS_REMOTE_SYSTEM, 0x83},
    };
    return buttons;
}

// "other" is an alias accepted only here. Every other name must match a khs_devices entry's name
// exactly once lowered, and the table's narrow names are widened character by character for the
// comparison.
std::optional<khs_device_index> parseDevice(std::wstring_view text) {
    const std::wstring name = lower(text);
    if (name == L"other") {
        return KHS_REMOTE_SYSTEM;
    }
    for (unsigned i = 0; i < KHS_DEVICE_COUNT; ++i) {
        const std::string_view known = khs_devices[i].name;
        if (name == std::wstring(known.begin(), known.end())) {
            return static_cast<khs_device_index>(i);
        }
    }
    return std::nullopt;
}

// An index outside the built-in table gives "?" rather than reading past khs_devices.
std::wstring deviceName(khs_device_index device) {
    const std::string_view name = device < KHS_DEVICE_COUNT ? khs_devices[device].name : "?";
    return std::wstring(name.begin(), name.end());
}

// "0x" switches to base 16 only when at least one character follows it. A bare "0x" stays decimal
// and then fails on the 'x'. Eight digits at most are taken: "0xFFFFFFFF" parses, while
// "123456789" is refused by the length check before any digit is read.
std::optional<std::uint32_t> parseNumber(std::wstring_view text) {
    unsigned base = 10;
    if (text.size() > 2 && text[0] == L'0' && (text[1] == L'x' || text[1] == L'X')) {
        base = 16;
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (wchar_t c : text) {
        const int digit = hexDigit(c);
        if (digit < 0 || static_cast<unsigned>(digit) >= base) {
            return std::nullopt;
        }
        // The step is done in 64 bits so that a value passing 32 bits is caught by the next test
        // and not wrapped.
        const std::uint64_t next = std::uint64_t{value} * base + static_cast<unsigned>(digit);
        if (next > 0xFFFFFFFFu) {
            return std::nullopt;
        }
        value = static_cast<std::uint32_t>(next);
    }
    return value;
}

// Without a colon the text can only be a name. With one, the part before it is a collection and
// the part after it a code. For example "ffbc:0x8D" gives ffbc with 141, while "ffbc:0x100" is
// refused because 256 is over ffbc's limit of 0xFF. Code 0 is refused everywhere, since it is the
// release.
std::optional<Button> parseButton(std::wstring_view text) {
    const size_t colon = text.find(L':');
    if (colon == std::wstring_view::npos) {
        const std::wstring name = lower(text);
        for (const NamedButton& button : namedButtons()) {
            if (name == lower(button.name)) {
                return Button{button.device, button.code};
            }
        }
        return std::nullopt;
    }
    const auto device = parseDevice(text.substr(0, colon));
    const auto code = parseNumber(text.substr(colon + 1));
    if (!device || !code || *code == 0 || *code > largestCode(*device)) {
        return std::nullopt;
    }
    // The narrowing cannot lose bits, since largestCode has already capped the code at 0xFFFF.
    return Button{*device, static_cast<std::uint16_t>(*code)};
}

// Digits pair up into bytes with the high nibble first, and separators may only fall between
// pairs. "03-00-90" and "030090" both give 03 00 90, while "0-3" is refused. Separators at the
// ends, or several in a row, are skipped. Text with no complete byte, or with an odd digit left at
// the end, gives nullopt.
std::optional<Report> parseHex(std::wstring_view text) {
    Report bytes;
    int high = -1;
    for (wchar_t c : text) {
        if (c == L'-' || c == L':' || c == L',' || c == L'.') {
            if (high >= 0) {
                return std::nullopt; // a lone digit before a separator
            }
            continue;
        }
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        if (high < 0) {
            high = digit;
        } else {
            bytes.push_back(static_cast<std::uint8_t>(high * 16 + digit));
            high = -1;
        }
    }
    if (high >= 0 || bytes.empty()) {
        return std::nullopt;
    }
    return bytes;
}

// Two uppercase digits per byte with single spaces between them: {0x03, 0x90} gives "03 90", and
// length 0 gives an empty string.
std::wstring formatHex(const std::uint8_t* data, std::size_t length) {
    static const wchar_t digits[] = L"0123456789ABCDEF";
    std::wstring text;
    for (std::size_t i = 0; i < length; ++i) {
        if (i) {
            text.push_back(L' ');
        }
        text.push_back(digits[data[i] >> 4]);
        text.push_back(digits[data[i] & 0x0F]);
    }
    return text;
}

const khs_descriptor_facts& builtinFacts(khs_device_index device) {
    // The lambda runs once, on the first call, and the language makes that first initialisation
    // thread-safe. The facts are read from the descriptors compiled into khs_devices.
    static const auto facts = [] {
        std::vector<khs_descriptor_facts> read(KHS_DEVICE_COUNT);
        for (unsigned i = 0; i < KHS_DEVICE_COUNT; ++i) {
            (void)khs_read_descriptor(khs_devices[i].report_descriptor,
                                      khs_devices[i].report_descriptor_length, &read[i]);
        }
        return read;
    }();
    return facts[device];
}

// Every byte but the id is 0, which is the released state for each of the remote's collections.
// The length comes from the descriptor for that report id, not from any fixed size.
Report releaseReport(khs_device_index device) {
    const unsigned char id = khs_devices[device].input_report_id;
    Report report(khs_input_report_length(&builtinFacts(device), id), 0);
    report[0] = id;
    return report;
}

// Consumer takes its 16-bit code low byte first: Home (0x223) gives report bytes 1 and 2 as 23 02.
// ff00 puts its 8-bit code at KHS_FF00_CODE_OFFSET, and ffbc and system put it at byte 1. Any
// other device, the launcher among them, gets its release report unchanged.
Report pressReport(const Button& button) {
    Report report = releaseReport(button.device);
    switch (button.device) {
    case KHS_REMOTE_CONSUMER:
        report[1] = static_cast<std::uint8_t>(button.code & 0xFF);
        report[2] = static_cast<std::uint8_t>(button.code >> 8);
        break;
    case KHS_REMOTE_FF00:
        report[KHS_FF00_CODE_OFFSET] = static_cast<std::uint8_t>(button.code);
        break;
    case KHS_REMOTE_FFBC:
    case KHS_REMOTE_SYSTEM:
        report[1] = static_cast<std::uint8_t>(button.code);
        break;
    default:
        break;
    }
    return report;
}

} // namespace hidsim

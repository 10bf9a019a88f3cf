/*
 * Turns a device file's text into a checked DeviceFile, or into an error tied to one line. The
 * anonymous Reader serves a single call: read splits the text into lines and hands each to
 * readLine, which vets the characters, strips the comment and dispatches on the key, passing
 * descriptor lines to readDescriptor. readDescriptor appends the bytes and notes each byte's line
 * in byteLines_. finish demands name, vid, pid and descriptor bytes, then runs khs_read_descriptor
 * and uses byteLines_ to map its byte offset back to a line. Every failure goes through fail,
 * which drops the device, and reading stops there.
 */
#include "DeviceFile.h"

#include <cstdio>

namespace hidsim {

namespace {

// Checked against the whole text before any line is read.
constexpr size_t kLargestFile = 256 * 1024;
// Only a mark at the very start is skipped. Elsewhere those bytes are ordinary UTF-8 and fail
// outside a comment.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

// Only spaces and tabs count as blanks; read removes a carriage return separately.
std::string_view trim(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// Gives the value 0-15 of one hex digit in either case, or -1, which callers test as "not hex".
int hexDigit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

wchar_t lowerAscii(wchar_t c) {
    return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c;
}

// Widens each byte to one wchar_t, which leaves ASCII unchanged.
std::wstring widen(std::string_view text) {
    return std::wstring(text.begin(), text.end()); // ASCII only by the time this is called
}

// This makes key matching ignore case: "VID" and "Vid" both become "vid".
std::wstring lowerKey(std::string_view key) {
    std::wstring lowered = widen(key);
    for (wchar_t& c : lowered) {
        c = lowerAscii(c);
    }
    return lowered;
}

// Well-formed UTF-8: no stray or cut sequences, no overlong forms, no surrogates.
bool isUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        size_t extra = 0;
        std::uint32_t code = 0;
        std::uint32_t least = 0;
        // Lead byte patterns: 110xxxxx takes 1 continuation byte, 1110xxxx takes 2 and 11110xxx
        // takes 3. Bytes 0x80-0xBF and 0xF8-0xFF reach the else and fail.
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            extra = 1, code = lead & 0x1F, least = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, code = lead & 0x0F, least = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, code = lead & 0x07, least = 0x10000;
        } else {
            return false;
        }
        // The last continuation byte must still lie inside the text: with 2 bytes left from i, an
        // extra of 2 fails.
        if (extra >= text.size() - i) {
            return false; // cut short
        }
        for (size_t k = 1; k <= extra; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) {
                return false;
            }
            code = (code << 6) | (next & 0x3F);
        }
        // The least value rejects overlong forms: C0 80 decodes to 0, which is below 0x80, and
        // fails.
        if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
            return false;
        }
        i += extra + 1;
    }
    return true;
}

// Uppercase hex, zero-padded to the given number of digits: value 5 with 2 digits gives "05".
std::wstring hexText(unsigned value, int digits) {
    wchar_t text[16];
    std::swprintf(text, 16, L"%0*X", digits, value);
    return text;
}

// Exactly four hex digits.
std::optional<std::uint16_t> parseId(std::string_view text) {
    // Four digits bound the value to 0xFFFF, so the cast below loses nothing; "45E" fails for
    // being short.
    if (text.size() != 4) {
        return std::nullopt;
    }
    unsigned value = 0;
    for (char c : text) {
        const int digit = hexDigit(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return static_cast<std::uint16_t>(value);
}

// Holds the state of one reading: the device built so far, each key met with its line, and the
// line of each descriptor byte.
class Reader {
public:
    DeviceFileReading read(std::string_view text) {
        if (text.size() > kLargestFile) {
            return fail(0, L"the file is larger than 256 KB");
        }
        if (text.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            text.remove_prefix(kByteOrderMark.size());
        }
        unsigned number = 0;
        // Each piece up to a '\n' is a line, and so is the rest after the last one, which may be
        // empty. Dropping a '\r' before the '\n' makes CRLF files read the same. Lines count from
        // 1.
        for (size_t end = 0; end != std::string_view::npos;) {
            end = text.find('\n');
            std::string_view line = text.substr(0, end);
            text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
            if (!line.empty() && line.back() == '\r') {
                line.remove_suffix(1);
            }
            if (!readLine(++number, line)) {
                return reading_;
            }
        }
        return finish();
    }

private:
    DeviceFileReading fail(unsigned line, std::wstring error) {
        reading_.device.reset();
        reading_.line = line;
        reading_.error = std::move(error);
        return reading_;
    }

    bool failLine(unsigned line, std::wstring error) {
        fail(line, std::move(error));
        return false;
    }

    // Returns false after a failure, so read stops at the first faulty line.
    bool readLine(unsigned number, std::string_view line) {
        // The whole line, comment included, must be valid UTF-8 with no control character other
        // than tab. Only the part outside the comment must be ASCII.
        if (!isUtf8(line)) {
            return failLine(number, L"not UTF-8 text");
        }
        for (char c : line) {
            if (c == '\0' || (static_cast<unsigned char>(c) < 0x20 && c != '\t')) {
                return failLine(number, L"a control character");
            }
        }
        // A '#' always begins a comment, so no value can contain one.
        line = trim(line.substr(0, line.find('#')));
        if (line.empty()) {
            return true;
        }
        for (char c : line) {
            if (static_cast<unsigned char>(c) >= 0x80) {
                return failLine(number, L"letters other than ASCII outside a comment");
            }
        }
        const size_t equals = line.find('=');
        if (equals == std::string_view::npos) {
            return failLine(number, L"not a 'key = value' line");
        }
        const std::wstring key = lowerKey(trim(line.substr(0, equals)));
        const std::string_view value = trim(line.substr(equals + 1));
        // Descriptor lines are handled before the duplicate check, so any number of them may
        // appear and their bytes join in order.
        if (key == L"descriptor") {
            return readDescriptor(number, value);
        }
        if (key != L"name" && key != L"vid" && key != L"pid" && key != L"version") {
            return failLine(number, L"unknown key '" + widen(trim(line.substr(0, equals))) +
                                        L"' (name, vid, pid, version, descriptor)");
        }
        // Each other key may appear only once; the message points back to the first line that gave
        // it.
        for (const auto& [seen, where] : keysSeen_) {
            if (seen == key) {
                return failLine(number, L"a second '" + key + L"' line (the first is line " +
                                            std::to_wstring(where) + L")");
            }
        }
        keysSeen_.push_back({key, number});
        if (key == L"name") {
            device_.name = widen(value);
            device_.nameLine = number;
            if (!isDeviceName(device_.name)) {
                return failLine(number, L"a name is 1 to " + std::to_wstring(KHS_MAX_NAME_LENGTH) +
                                            L" letters, digits and '-'");
            }
            // The check ignores case, so "Other" is refused just like "other".
            if (isBuiltinName(device_.name)) {
                return failLine(number, L"'" + device_.name + L"' is a built-in device's name");
            }
            return true;
        }
        // vid, pid and version share one format, and the conditional picks the field that takes
        // the value.
        const auto id = parseId(value);
        if (!id) {
            return failLine(number, key + L" is 4 hex digits, for example 045E");
        }
        (key == L"vid"   ? device_.vendorId
         : key == L"pid" ? device_.productId
                         : device_.versionNumber) = *id;
        return true;
    }

    // Appends one line's bytes. value arrives trimmed, so each token cut at a blank here is
    // non-empty.
    bool readDescriptor(unsigned number, std::string_view value) {
        if (value.empty()) {
            return failLine(number, L"a descriptor line without bytes");
        }
        while (!value.empty()) {
            size_t end = 0;
            while (end < value.size() && !isBlank(value[end])) {
                ++end;
            }
            const std::string_view token = value.substr(0, end);
            value = trim(value.substr(end));
            if (token.size() != 2 || hexDigit(token[0]) < 0 || hexDigit(token[1]) < 0) {
                return failLine(number, L"'" + widen(token) +
                                            L"' is not a byte: bytes are 2 hex digits each, "
                                            L"separated by blanks");
            }
            // Checked before appending, so exactly KHS_MAX_DESCRIPTOR_LENGTH bytes pass and the
            // next one fails.
            if (device_.descriptor.size() == KHS_MAX_DESCRIPTOR_LENGTH) {
                return failLine(number, L"the descriptor is longer than " +
                                            std::to_wstring(KHS_MAX_DESCRIPTOR_LENGTH) + L" bytes");
            }
            device_.descriptor.push_back(
                static_cast<std::uint8_t>(hexDigit(token[0]) * 16 + hexDigit(token[1])));
            // byteLines_ grows together with descriptor, so the two keep the same size and one
            // offset indexes both.
            byteLines_.push_back(number);
        }
        return true;
    }

    DeviceFileReading finish() {
        // version is optional; when it is absent it keeps the KHS_VERSION_NUMBER default from
        // DeviceFile.
        for (const wchar_t* key : {L"name", L"vid", L"pid"}) {
            bool seen = false;
            for (const auto& entry : keysSeen_) {
                seen = seen || entry.first == key;
            }
            if (!seen) {
                return fail(0, L"no '" + std::wstring(key) + L" = ...' line");
            }
        }
        if (device_.descriptor.empty()) {
            return fail(0, L"no 'descriptor = ...' line");
        }
        const int result =
            khs_read_descriptor(device_.descriptor.data(),
                                static_cast<unsigned>(device_.descriptor.size()), &device_.facts);
        if (result != KHS_DESCRIPTOR_OK) {
            const unsigned offset = device_.facts.error_offset;
            // An error at the end carries an offset equal to the length and blames the line of the
            // last byte. Otherwise the message gives the byte 1-based with its hex, so offset 5
            // appears as descriptor byte 6.
            const bool atEnd = offset >= device_.descriptor.size();
            const unsigned line = atEnd ? byteLines_.back() : byteLines_[offset];
            const std::string text = khs_descriptor_result_text(result);
            return fail(line, (atEnd ? L"descriptor, at its end: "
                                     : L"descriptor byte " + std::to_wstring(offset + 1) + L" (" +
                                           hexText(device_.descriptor[offset], 2) + L"): ") +
                                  widen(text));
        }
        // The device is copied out only after every check has passed.
        reading_.device = device_;
        reading_.line = 0;
        reading_.error.clear();
        return reading_;
    }

    DeviceFile device_;
    std::vector<std::pair<std::wstring, unsigned>> keysSeen_;
    std::vector<unsigned> byteLines_; // the line of each descriptor byte
    DeviceFileReading reading_;
};

} // namespace

DeviceFileReading readDeviceFile(std::string_view text) {
    return Reader().read(text);
}

// Allows letters of either case, digits and '-'. lowerAscii folds only A-Z, so letters outside
// ASCII fail.
bool isDeviceName(std::wstring_view name) {
    if (name.empty() || name.size() > KHS_MAX_NAME_LENGTH) {
        return false;
    }
    for (wchar_t c : name) {
        const wchar_t lowered = lowerAscii(c);
        if (!((lowered >= L'a' && lowered <= L'z') || (c >= L'0' && c <= L'9') || c == L'-')) {
            return false;
        }
    }
    return true;
}

// Folds case for ASCII letters only, and names of different lengths differ at once.
bool sameDeviceName(std::wstring_view a, std::wstring_view b) {
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) {
            return false;
        }
    }
    return true;
}

// "other" and each name in khs_devices are taken, compared without regard to case.
bool isBuiltinName(std::wstring_view name) {
    if (sameDeviceName(name, L"other")) {
        return true;
    }
    for (const khs_device_desc& device : khs_devices) {
        if (sameDeviceName(name, widen(device.name))) {
            return true;
        }
    }
    return false;
}

} // namespace hidsim

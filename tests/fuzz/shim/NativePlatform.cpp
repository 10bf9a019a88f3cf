// Native definitions of the shim's platform calls, and a debug log that assembles every
// statement of the fuzzed code with the suite's own line assembler and then drops the line.
#include "windows.h"

#include "DebugLog.h"
#include "DebugReceiver.h"
#include "LogLine.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <string>
#include <vector>

// Debug text is dropped, which matches `debugOutputHasReceiver` reporting that no one listens.
void OutputDebugStringW(const wchar_t*) {}

// The platform's receivers of debugger texts (common/DebugReceiver.cpp): natively there are none.
bool debugOutputHasReceiver() noexcept {
    return false;
}

BOOL IsDebuggerPresent() {
    return FALSE;
}

// Reports no previous filter; the filter passed in is neither kept nor ever called.
LPTOP_LEVEL_EXCEPTION_FILTER SetUnhandledExceptionFilter(LPTOP_LEVEL_EXCEPTION_FILTER) {
    return nullptr;
}

// Compares the towlower forms unit by unit and stops at the first difference or at a shared
// terminator. A shorter text ranks lower, because its zero is below any character: "ab" against
// "abc" compares 0 with 'c' and gives -1. Only -1, 0 or 1 come back.
int lstrcmpiW(const wchar_t* a, const wchar_t* b) {
    for (;; ++a, ++b) {
        const wint_t x = std::towlower(static_cast<wint_t>(*a));
        const wint_t y = std::towlower(static_cast<wint_t>(*b));
        if (x != y || x == 0) {
            return x < y ? -1 : x > y ? 1 : 0;
        }
    }
}

// The address of a static, so the handle is non-null and the same on every call; HeapAlloc and
// HeapFree ignore it.
HANDLE GetProcessHeap() {
    static int heap;
    return &heap;
}

void* HeapAlloc(HANDLE, DWORD flags, std::size_t bytes) {
    // A zero-byte request still yields a block of its own, as on the platform.
    const std::size_t size = bytes ? bytes : 1;
    // Only HEAP_ZERO_MEMORY is looked at; any other flag bit is ignored.
    return (flags & HEAP_ZERO_MEMORY) ? std::calloc(1, size) : std::malloc(size);
}

BOOL HeapFree(HANDLE, DWORD, void* block) {
    // Returns the block to the C heap, so only blocks from HeapAlloc above belong here; the call
    // reports success every time.
    std::free(block);
    return TRUE;
}

// The conversions below do not tell pages apart: every page other than CP_UTF8 is the one
// single-byte page.
UINT GetOEMCP() {
    return 437;
}

UINT GetACP() {
    return 1252;
}

namespace {

bool isUtf8(UINT codePage) {
    return codePage == CP_UTF8;
}

bool isHighSurrogate(std::uint32_t unit) {
    return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t unit) {
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

// The caller keeps `point` at or below 0x10FFFF. For example, U+00E9 takes two bytes:
// 0xC0|(0xE9>>6) = 0xC3 and 0x80|0x29 = 0xA9.
void appendUtf8(std::uint32_t point, std::string& out) {
    if (point < 0x80) {
        out.push_back(static_cast<char>(point));
    } else if (point < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (point >> 6)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else if (point < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (point >> 12)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (point >> 18)));
        out.push_back(static_cast<char>(0x80 | ((point >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((point >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (point & 0x3F)));
    }
}

// Decodes UTF-8; each byte that starts no valid sequence becomes U+FFFD.
void decodeUtf8(const unsigned char* bytes, std::size_t count, std::vector<std::uint32_t>& out) {
    std::size_t i = 0;
    while (i < count) {
        const unsigned char lead = bytes[i];
        std::size_t length = 0;
        std::uint32_t point = 0;
        std::uint32_t minimum = 0;
        if (lead < 0x80) {
            out.push_back(lead);
            ++i;
            continue;
        }
        // The lead's high bits pick the sequence length. A stray continuation byte (0x80–0xBF) or
        // a byte 0xF8–0xFF matches no branch and keeps length 0.
        if ((lead & 0xE0) == 0xC0) {
            length = 2;
            point = lead & 0x1F;
            minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            length = 3;
            point = lead & 0x0F;
            minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            length = 4;
            point = lead & 0x07;
            minimum = 0x10000;
        }
        // A sequence cut short by the end of the input is refused before its bytes are read.
        bool valid = length != 0 && i + length <= count;
        // The loop stops at the first byte that is not 10xxxxxx. Only the lead is replaced, and
        // decoding resumes one byte later: E2 28 A1 gives U+FFFD, '(', U+FFFD.
        for (std::size_t k = 1; valid && k < length; ++k) {
            valid = (bytes[i + k] & 0xC0) == 0x80;
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // Refuses overlong forms (C0 80 decodes to 0, below the minimum 0x80), points beyond
        // U+10FFFF, and surrogates written in UTF-8.
        valid =
            valid && point >= minimum && point <= 0x10FFFF && !(point >= 0xD800 && point <= 0xDFFF);
        if (!valid) {
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        // Points above the basic plane become a UTF-16 pair. For U+1F600, 0xF600>>10 = 0x3D gives
        // 0xD83D, and 0xF600&0x3FF = 0x200 gives 0xDE00.
        if (point >= 0x10000) {
            out.push_back(0xD800 + ((point - 0x10000) >> 10));
            out.push_back(0xDC00 + ((point - 0x10000) & 0x3FF));
        } else {
            out.push_back(point);
        }
        i += length;
    }
}

} // namespace

int WideCharToMultiByte(UINT codePage, DWORD flags, const wchar_t* wide, int wideChars, char* bytes,
                        int byteCount, const char* defaultChar, BOOL* usedDefault) {
    // Zero is the failure result, so an empty input (wideChars 0) fails as well.
    if (!wide || wideChars == 0 || byteCount < 0 || (byteCount > 0 && !bytes)) {
        return 0;
    }
    // UTF-8 takes neither flags nor a default character, as on the platform.
    if (isUtf8(codePage) && (flags != 0 || defaultChar || usedDefault)) {
        return 0;
    }
    // A negative count runs through the terminator, so the terminator is converted and counted
    // too.
    const std::size_t count =
        wideChars < 0 ? std::wcslen(wide) + 1 : static_cast<std::size_t>(wideChars);
    std::string out;
    for (std::size_t i = 0; i < count; ++i) {
        // wchar_t is 32 bits here; only the low 16 bits are read as a UTF-16 unit.
        const std::uint32_t unit = static_cast<std::uint32_t>(wide[i]) & 0xFFFF;
        if (isUtf8(codePage)) {
            // A pair combines back into one point: D83D DE00 gives 0x10000 + (0x3D<<10) + 0x200 =
            // U+1F600. A lone surrogate of either kind becomes U+FFFD (EF BF BD).
            if (isHighSurrogate(unit) && i + 1 < count &&
                isLowSurrogate(static_cast<std::uint32_t>(wide[i + 1]) & 0xFFFF)) {
                const std::uint32_t low = static_cast<std::uint32_t>(wide[++i]) & 0xFFFF;
                appendUtf8(0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00), out);
            } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
                appendUtf8(0xFFFD, out);
            } else {
                appendUtf8(unit, out);
            }
        } else if (unit <= 0xFF) {
            out.push_back(static_cast<char>(unit));
        } else {
            out.push_back(defaultChar ? *defaultChar : '?');
            if (usedDefault) {
                *usedDefault = TRUE;
            }
        }
    }
    // The whole output is built first. A size query (byteCount 0) returns the bytes needed, and a
    // buffer too small gets nothing written and 0 back.
    if (out.size() > static_cast<std::size_t>(INT_MAX)) {
        return 0;
    }
    if (byteCount == 0) {
        return static_cast<int>(out.size());
    }
    if (out.size() > static_cast<std::size_t>(byteCount)) {
        return 0;
    }
    // No terminator is added beyond one the input itself carried.
    out.copy(bytes, out.size());
    return static_cast<int>(out.size());
}

int MultiByteToWideChar(UINT codePage, DWORD, const char* bytes, int byteCount, wchar_t* wide,
                        int wideChars) {
    if (!bytes || byteCount == 0 || wideChars < 0 || (wideChars > 0 && !wide)) {
        return 0;
    }
    const std::size_t count =
        byteCount < 0 ? std::strlen(bytes) + 1 : static_cast<std::size_t>(byteCount);
    const auto* data = reinterpret_cast<const unsigned char*>(bytes);
    std::vector<std::uint32_t> units;
    if (isUtf8(codePage)) {
        decodeUtf8(data, count, units);
    } else {
        // The bytes are unsigned, so 0xE9 widens to U+00E9 rather than to a negative unit.
        units.assign(data, data + count);
    }
    // The sizing rules are those of WideCharToMultiByte: a zero count asks for the size, and a
    // short buffer fails with nothing written.
    if (wideChars == 0) {
        return static_cast<int>(units.size());
    }
    if (units.size() > static_cast<std::size_t>(wideChars)) {
        return 0;
    }
    for (std::size_t i = 0; i < units.size(); ++i) {
        wide[i] = static_cast<wchar_t>(units[i]);
    }
    return static_cast<int>(units.size());
}

BOOL CloseHandle(HANDLE) {
    // Reaching a releaser means the fuzzed code acquired a handle, and aborting makes the fuzzer
    // keep that input.
    std::abort(); // the fuzzed code holds no handle
}

LONG RegCloseKey(HKEY) {
    std::abort();
}

BOOL FreeLibrary(HMODULE) {
    std::abort();
}

BOOL FindClose(HANDLE) {
    std::abort();
}

namespace {

// The Windows runtime's "%s" and "%c" in a wide format take wide text, glibc's take narrow
// text: each conversion without a size prefix gets "l", and "%S"/"%C" (narrow there) lose
// their capital.
std::wstring nativeFormat(const wchar_t* format) {
    std::wstring out;
    for (const wchar_t* p = format; *p; ++p) {
        out.push_back(*p);
        if (*p != L'%') {
            continue;
        }
        ++p;
        // Flags, width and precision are copied unchanged.
        while (*p && std::wcschr(L"-+ #0123456789.*", *p)) {
            out.push_back(*p++);
        }
        bool sized = false;
        while (*p && std::wcschr(L"hlLqjztIw", *p)) {
            sized = true;
            // The "w" prefix becomes glibc's "l", so "%ws" turns into "%ls".
            out.push_back(*p == L'w' ? L'l' : *p);
            ++p;
        }
        // A format that ends after '%' or after its prefixes keeps what was copied and stops.
        if (!*p) {
            break;
        }
        // For example, "%-5s %S %d %%" becomes "%-5ls %s %d %%"; the second '%' of "%%" passes
        // through as the conversion character.
        if (!sized && (*p == L's' || *p == L'c')) {
            out.push_back(L'l');
            out.push_back(*p);
        } else if (!sized && (*p == L'S' || *p == L'C')) {
            out.push_back(*p == L'S' ? L's' : L'c');
        } else {
            out.push_back(*p);
        }
    }
    return out;
}

} // namespace

// As the Windows runtime's: at most `count` characters; the terminator only when there is
// room for it; -1 when the text did not fit.
int _vsnwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, va_list args) {
    const std::wstring native = nativeFormat(format);
    // glibc's vswprintf returns -1 when the buffer is too small, so the text is formatted into a
    // scratch buffer that grows fourfold from 256. Past about a million characters, -1 is
    // returned.
    std::vector<wchar_t> whole(256);
    for (;;) {
        va_list copy;
        // Each attempt consumes its arguments, so it works on a copy and leaves `args` for the
        // caller's va_end.
        va_copy(copy, args);
        const int written = std::vswprintf(whole.data(), whole.size(), native.c_str(), copy);
        va_end(copy);
        if (written >= 0 && static_cast<std::size_t>(written) < whole.size()) {
            const std::size_t length = static_cast<std::size_t>(written);
            // With count 5: "hello world" copies five characters with no terminator and returns
            // -1, "hello" copies five and returns 5, and "hi" is written with its terminator and
            // returns 2.
            const std::size_t kept = length < count ? length : count;
            std::wmemcpy(buffer, whole.data(), kept);
            if (length < count) {
                buffer[length] = L'\0';
            }
            return length <= count ? written : -1;
        }
        if (whole.size() > (1u << 20)) {
            return -1;
        }
        whole.resize(whole.size() * 4);
    }
}

int _snwprintf(wchar_t* buffer, std::size_t count, const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    const int written = _vsnwprintf(buffer, count, format, args);
    va_end(args);
    return written;
}

// Leading blanks, a sign, decimal digits; out of range gives the nearest int.
int _wtoi(const wchar_t* text) {
    // Text with no digits gives 0. "9999999999" exceeds int and clamps to INT_MAX, and wcstoll's
    // own overflow result clamps the same way.
    const long long value = std::wcstoll(text, nullptr, 10);
    if (value > INT_MAX) {
        return INT_MAX;
    }
    if (value < INT_MIN) {
        return INT_MIN;
    }
    return static_cast<int>(value);
}

// The debug log of the fuzzed code: every statement is assembled as the programs assemble it,
// the line's shape is checked, and the line goes nowhere.
int writeLog(const LogSite& site, const wchar_t* format, ...) {
    // Only the site's fields vary; the other parts are fixed values, so a line's shape depends on
    // the site and the message alone.
    const LogLineParts parts{true,      1234,     L"13:05:07.123: ", site.sourceFile, false,
                             site.line, site.tag, site.level,        site.function};
    wchar_t line[kLogLineChars];
    va_list args;
    va_start(args, format);
    const int length = assembleLogLine(line, parts, format, args);
    va_end(args);
    const std::size_t text = std::wcslen(line);
    // Aborts when the assembler reports no text or more than the buffer, or when the text runs
    // past kLogLineMaxText plus its newline or lacks a final newline. The abort lets the fuzzer
    // keep the input.
    if (length <= 0 || length > kLogLineChars || text > kLogLineMaxText + 1 ||
        line[text - 1] != L'\n') {
        std::abort();
    }
    return length;
}

// Every scope yields two log lines, ENTER when it is constructed and LEAVE when it is destroyed,
// both under the same site and name.
LogScope::LogScope(const wchar_t* name, const LogSite& site) noexcept : name_(name), site_(site) {
    writeLog(site_, L"ENTER %s", name_);
}

LogScope::~LogScope() {
    writeLog(site_, L"LEAVE %s", name_);
}

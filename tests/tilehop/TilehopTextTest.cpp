// The request, its bytes on the pipe and the reply check, in process.
#include "Request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr UINT kUsOem = 437;
constexpr UINT kWestern = 1252;

std::vector<unsigned char> encoded(const wchar_t* request, UINT codePage, HRESULT& result) {
    UniqueHeapPtr<char> bytes;
    DWORD count = 0;
    result = encodeRequest(request, codePage, bytes, count);
    if (!bytes) {
        return {};
    }
    const auto* first = reinterpret_cast<const unsigned char*>(bytes.get());
    return std::vector<unsigned char>(first, first + count);
}

std::wstring decoded(const std::string& bytes, UINT codePage = kWestern) {
    UniqueHeapPtr<wchar_t> text;
    EXPECT_EQ(S_OK, decodeReply(bytes.data(), static_cast<DWORD>(bytes.size()), codePage, text));
    return text ? std::wstring(text.get()) : L"<none>";
}

} // namespace

TEST(TilehopRequest, FromTheCommandLineText) {
    struct Case {
        const wchar_t* commandLine;
        const wchar_t* request; // null: refused
    };
    const std::wstring longest(kRequestChars - 1, L'x');
    const std::wstring tooLong(kRequestChars, L'x');
    const Case cases[] = {
        {nullptr, L"switch"},
        {L"", L"switch"},
        {L"C:\\Program Files\\Tv App.exe  /full screen ",
         L"C:\\Program Files\\Tv App.exe  /full screen "},
        {longest.c_str(), longest.c_str()},
        {tooLong.c_str(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.commandLine ? std::wstring(c.commandLine).substr(0, 40) : L"(null)");
        std::vector<wchar_t> buffer(kRequestChars, L'\0');
        const bool filled = fillRequest(c.commandLine, buffer.data(), buffer.size());
        EXPECT_EQ(c.request != nullptr, filled);
        // Refused whole: nothing of it was copied.
        EXPECT_EQ(std::wstring(c.request ? c.request : L""), std::wstring(buffer.data()));
    }
}

TEST(TilehopRequest, BytesInTheCodePageWithTheirZero) {
    struct Case {
        const char* what;
        const wchar_t* request;
        UINT codePage;
        std::vector<unsigned char> bytes; // empty: refused
    };
    const Case cases[] = {
        {"switch", L"switch", kUsOem, {'s', 'w', 'i', 't', 'c', 'h', 0}},
        {"u umlaut, OEM", L"M\u00fcller", kUsOem, {'M', 0x81, 'l', 'l', 'e', 'r', 0}},
        {"u umlaut, ANSI", L"M\u00fcller", kWestern, {'M', 0xFC, 'l', 'l', 'e', 'r', 0}},
        {"UTF-8", L"\u00fc", CP_UTF8, {0xC3, 0xBC, 0}},
        {"not in the code page", L"C:\\\u4e2d\\x.exe", kUsOem, {}},
        // A best fit would turn a-macron into a plain a: another file.
        {"only a best fit", L"\u0101.exe", kWestern, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HRESULT result = S_OK;
        const std::vector<unsigned char> bytes = encoded(c.request, c.codePage, result);
        EXPECT_EQ(c.bytes.empty() ? E_FAIL : S_OK, result);
        EXPECT_EQ(c.bytes, bytes);
    }
}

TEST(TilehopReply, TextUpToTheFirstZeroByte) {
    EXPECT_EQ(L"OK", decoded("OK"));
    EXPECT_EQ(L"OK", decoded(std::string("OK\0junk", 7)));
    EXPECT_EQ(L"", decoded(std::string("\0OK", 3)));
    EXPECT_EQ(L"", decoded(""));
    EXPECT_EQ(L"\u00c4", decoded("\xC4", kWestern));
}

TEST(TilehopReply, OnlyOkExactly) {
    EXPECT_TRUE(isAcceptedReply(L"OK"));
    for (const wchar_t* refused : {L"ok", L"Ok", L"OKAY", L"OK ", L" OK", L"", L"K"}) {
        SCOPED_TRACE(refused);
        EXPECT_FALSE(isAcceptedReply(refused));
    }
    EXPECT_FALSE(isAcceptedReply(nullptr));
}

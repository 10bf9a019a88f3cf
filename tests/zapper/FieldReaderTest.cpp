#include "ButtonLine.h"
#include "Model.h"
#include "RunAlternatives.h"

#include <gtest/gtest.h>

#include <cwchar>
#include <string>
#include <vector>

namespace {

struct Read {
    std::wstring field;
    HRESULT result;
};

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

} // namespace

TEST(FieldReader, ReadsFieldsAsDocumented) {
    struct Case {
        std::wstring line;
        std::vector<Read> reads;
    };
    const Case cases[] = {
        {L"a,b", {{L"a", S_OK}, {L"b", kTokenLast}, {L"", kTokenLast}}},
        {L"a,,b", {{L"a", S_OK}, {L"", S_OK}, {L"b", kTokenLast}}},
        {L"a,", {{L"a", S_OK}, {L"", S_OK}, {L"", kTokenLast}}},
        {L",a", {{L"a", kTokenLast}, {L"", kTokenLast}}},
        {L"\"x,y\",z", {{L"x,y", S_OK}, {L"z", kTokenLast}}},
        {L"\"a\"b,c", {{L"a", S_OK}, {L"b", S_OK}, {L"c", kTokenLast}}},
        {L"\"\",x", {{L"", S_OK}, {L"x", kTokenLast}}},
        {L"a,\"p,q\",b", {{L"a", S_OK}, {L"p,q", S_OK}, {L"b", kTokenLast}}},
        {L"a,\"\",b", {{L"a", S_OK}, {L"", S_OK}, {L"b", kTokenLast}}},
        {L"a b\"c,d", {{L"a b\"c", S_OK}, {L"d", kTokenLast}}}, // a quote inside stays
        {L" a , b", {{L" a ", S_OK}, {L" b", kTokenLast}}},     // no trimming
        {L"", {{L"", kTokenLast}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(narrow(c.line));
        Context context;
        context.line = c.line;
        for (const Read& expected : c.reads) {
            std::wstring field = L"stale";
            EXPECT_EQ(expected.result, context.getNextToken(field));
            EXPECT_EQ(expected.field, field);
            EXPECT_EQ(expected.field, context.token);
        }
        // The same fields read in place: the text stays, the position moves on.
        const Context reader;
        size_t position = 0;
        for (const Read& expected : c.reads) {
            std::wstring field = L"stale";
            EXPECT_EQ(expected.result, reader.readField(c.line, position, field));
            EXPECT_EQ(expected.field, field);
        }
        EXPECT_EQ(c.line.size(), position);
    }
}

TEST(FieldReader, UnclosedQuoteFailsAndLeavesTheLine) {
    const std::wstring cases[] = {L"\"", L"\"abc", L",\"b"};
    for (const std::wstring& line : cases) {
        SCOPED_TRACE(narrow(line));
        Context context;
        context.line = line;
        std::wstring field;
        EXPECT_EQ(kTokenUnclosed, context.getNextToken(field));
        EXPECT_EQ(line, context.line);
        size_t position = 0;
        EXPECT_EQ(kTokenUnclosed, context.readField(line, position, field));
        EXPECT_EQ(0u, position);
    }
    Context context;
    context.line = L"a,\"b";
    std::wstring field;
    EXPECT_EQ(S_OK, context.getNextToken(field));
    EXPECT_EQ(L"a", field);
    EXPECT_EQ(kTokenUnclosed, context.getNextToken(field));
    EXPECT_EQ(L",\"b", context.line);
}

TEST(FieldReader, OtherSeparatorSplitsWords) {
    Context words;
    words.separator = L" ";
    words.line = L"\"C:\\Program Files\\App.exe\" /show_full /show_epg";
    std::wstring field;
    EXPECT_EQ(S_OK, words.getNextToken(field));
    EXPECT_EQ(L"C:\\Program Files\\App.exe", field);
    EXPECT_EQ(L" /show_full /show_epg", words.line);
}

TEST(FieldReader, SeparatorOfTwoCharactersIsNeverFound) {
    Context context;
    context.separator = L",,";
    context.line = L"a,b";
    std::wstring field;
    EXPECT_EQ(kTokenLast, context.getNextToken(field));
    EXPECT_EQ(L"a,b", field);
}

// The button lines of the table, parsed without the registry store.
TEST(ButtonLine, NumberFieldsReadAsTheHexadecimalFormatReadsThem) {
    // The format "%X" is what the table's numbers mean; the field reader must agree with it
    // on every text, the odd ones included. Not on digits beyond ASCII, which each runtime
    // reads its own way (see the next test).
    const wchar_t* const fields[] = {
        L"1000",
        L"b0",
        L"FFBC",
        L" 1F",
        L"\t\n 2",
        L"+a",
        L"-1",
        L"-FFFFFFFF",
        L"0x1F",
        L"+0x10",
        L"0X",
        L"0xZ",
        L"0x0x1",
        L"1F,",
        L"12Z",
        L"FFFFFFFF",
        L"100000000",
        L"123456789ABC",
        L"-123456789",
        L"000000000000000000001",
        L"",
        L"G",
        L"-",
        L"--1",
        L"+-1",
        L"- 1",
        L"  +",
        L",1",
        L"\x3000"
        L"5",
        L"2\x0660\x0660", // Arabic-Indic zeros
        L"\xFF10x1F",     // a full-width zero before "x1F"
    };
    for (const wchar_t* field : fields) {
        SCOPED_TRACE(narrow(field));
        unsigned int expected = 0;
        if (std::swscanf(field, L"%X", &expected) != 1) {
            expected = 0;
        }
        EXPECT_EQ(expected, readHexField(field));
    }
}

TEST(ButtonLine, OnlyAsciiDigitsAreHexadecimalDigits) {
    // The runtime's wcstoul reads the digits of other scripts and the full-width forms as
    // digits, and its swscanf the full-width ones; the table's numbers end at them.
    struct Case {
        const wchar_t* field;
        DWORD value;
    };
    const Case cases[] = {
        {L"2\x0660\x0660", 2},      // Arabic-Indic: not 0x200, a key command
        {L"\x0662\x0660\x0660", 0}, // Arabic-Indic only
        {L"1\x0966", 1},            // Devanagari
        {L"\x0E51\x0E50", 0},       // Thai
        {L"\xFF10x1F", 0},          // full-width zero, then "x1F"
        {L"\xFF11", 0},             // a full-width digit
        {L"\xFF11\xFF10", 0},       // full-width digits
        {L"\xFF21", 0},             // a full-width letter A
        {L"0x\xFF11", 0},           // a prefix before a full-width digit
        {L"1F\xFF10", 0x1F},
        {L"+0x1F", 0x1F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.field)));
        EXPECT_EQ(c.value, readHexField(c.field));
    }
    // On a line: the record of "2\x0660\x0660" builds no command.
    ButtonInfo button;
    ASSERT_TRUE(parseButtonLine(L"Play,B0,C,1,0,0,0,0,,0,2\x0660\x0660,41", button));
    EXPECT_EQ(2u, button.cmdInfoList[0]->dwCmdType);
}

TEST(ButtonLine, ExampleLineIsOneButtonWithOneKeyRecord) {
    ButtonInfo button;
    ASSERT_TRUE(parseButtonLine(L"Play,B0,C,1,0,0,0,0,,0,200,B3", button));
    EXPECT_EQ(0xB0u, button.buttonCode);
    EXPECT_EQ(0x000Cu, button.usagePage);
    EXPECT_EQ(0x0001u, button.usage);
    ASSERT_EQ(1u, button.cmdInfoList.size());
    const CmdInfo& record = *button.cmdInfoList[0];
    EXPECT_EQ(0u, record.OSType);
    EXPECT_EQ(0u, record.reserved);
    EXPECT_EQ(0u, record.Condition);
    EXPECT_EQ(0u, record.ConditionMode);
    EXPECT_STREQ(L"", record.ConditionParam);
    EXPECT_EQ(0u, record.delay);
    EXPECT_EQ(0x200u, record.dwCmdType);
    EXPECT_STREQ(L"B3", record.CmdParam);
}

TEST(ButtonLine, RecordsAndFieldsOfALongerLine) {
    ButtonInfo button;
    ASSERT_TRUE(parseButtonLine(
        L"Guide,8D,FFBC,88,100,7,401,1,\"Cls,Title\",1F4,300,\"Tunerdesk.exe /Guide\","
        L"0,0,0,0,,zz,400",
        button));
    ASSERT_EQ(2u, button.cmdInfoList.size());
    const CmdInfo& first = *button.cmdInfoList[0];
    EXPECT_EQ(0x100u, first.OSType);
    EXPECT_EQ(7u, first.reserved);
    EXPECT_EQ(0x401u, first.Condition);
    EXPECT_EQ(1u, first.ConditionMode);
    EXPECT_STREQ(L"Cls,Title", first.ConditionParam);
    EXPECT_EQ(500u, first.delay);
    EXPECT_EQ(0x300u, first.dwCmdType);
    EXPECT_STREQ(L"Tunerdesk.exe /Guide", first.CmdParam);
    // A record that runs out of text early gets empty fields; "zz" is not hexadecimal.
    const CmdInfo& second = *button.cmdInfoList[1];
    EXPECT_EQ(0u, second.delay);
    EXPECT_EQ(0x400u, second.dwCmdType);
    EXPECT_STREQ(L"", second.CmdParam);
}

// A run command's alternatives text: each alternative split at its first blank into the
// executable text and the argument text without leading blanks; a quoted alternative keeps
// its commas.
TEST(RunAlternatives, EachAlternativeSplitsAtItsFirstBlank) {
    struct Case {
        const wchar_t* text;
        std::vector<std::pair<std::wstring, std::wstring>> alternatives;
    };
    const Case cases[] = {
        {L"Startpad.exe", {{L"Startpad.exe", L""}}},
        {L"Tunerdesk.exe   /Guide x", {{L"Tunerdesk.exe", L"/Guide x"}}},
        {L"A.exe,Tunerdesk.exe /tv", {{L"A.exe", L""}, {L"Tunerdesk.exe", L"/tv"}}},
        {L"\"A.exe /a,b\",B.exe", {{L"A.exe", L"/a,b"}, {L"B.exe", L""}}},
        // As the field reader reads "a,": a, an empty field, and a last empty field.
        {L"A.exe,", {{L"A.exe", L""}, {L"", L""}, {L"", L""}}},
        {L"", {{L"", L""}}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(narrow(test.text));
        const RunAlternatives read = readRunAlternatives(test.text);
        EXPECT_FALSE(read.unclosedQuote);
        std::vector<std::pair<std::wstring, std::wstring>> alternatives;
        for (const RunAlternative& alternative : read.readable) {
            alternatives.emplace_back(alternative.executable, alternative.arguments);
        }
        EXPECT_EQ(test.alternatives, alternatives);
    }
}

// A quote without its closing quote ends the list; the alternatives before it stay.
TEST(RunAlternatives, AnUnclosedQuoteEndsTheList) {
    RunAlternatives read = readRunAlternatives(L"\"A.exe");
    EXPECT_TRUE(read.unclosedQuote);
    EXPECT_TRUE(read.readable.empty());
    read = readRunAlternatives(L"A.exe /x,\"B.exe");
    EXPECT_TRUE(read.unclosedQuote);
    ASSERT_EQ(1u, read.readable.size());
    EXPECT_EQ(L"A.exe", read.readable[0].executable);
    EXPECT_EQ(L"/x", read.readable[0].arguments);
}

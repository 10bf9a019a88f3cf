/*
 * Tests the log-line helpers declared in LogLine.h: how raw settings are mapped onto allowed
 * values under two profiles, how assembleLogLine lays out one line from its parts and a
 * printf-style message, where a long line is cut, how a compiler signature becomes a function
 * label, and how a source path is shortened. The assemble helper turns variadic arguments into the
 * va_list that assembleLogLine takes. cmdSettingSite gives one fixed set of parts, and each test
 * changes one field of it. Expected lines are compared whole, so they fix the order: thread id,
 * time stamp, source and line, tag, level, function label, message, line feed.
 */
#include "LogLine.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// The profiles are built field by field in order. The tests below show only how they change
// mapLogDestination: an out-of-range 7 becomes 0 under kStandard and 2 under kTilehop, while 0, 3
// and 4 are kept.
const LogProfile kStandard{true, 0, 0, L"", L"MM/dd "};
const LogProfile kTilehop{false, 2, 2, L"", L"yyyy-MM-dd "};

// The buffer holds kLogLineChars characters on the stack. The returned wstring ends at the first
// null, so it can be one shorter than *length: a cut line reports 512 but holds 511 characters.
std::wstring assemble(const LogLineParts& parts, int* length, const wchar_t* format, ...) {
    wchar_t line[kLogLineChars];
    va_list args;
    va_start(args, format);
    *length = assembleLogLine(line, parts, format, args);
    va_end(args);
    return line;
}

// The parts are positional. The layout test shows where each one lands: 2468 is the thread id,
// "13:05:07.123: " is the time stamp, ".\\CmdSetting.cpp" is shortened to "CmdSetting.cpp", 77 is
// the line, the tag is empty, the level is INF, and the signature becomes the label. The later
// tests toggle the two flags.
LogLineParts cmdSettingSite() {
    return LogLineParts{true, 2468, L"13:05:07.123: ", L".\\CmdSetting.cpp",    false,
                        77,   L"",  LOG_LEVEL_INF,     "int CmdSetting::open()"};
}

} // namespace

// Each actual value is computed while the table is built. SCOPED_TRACE then names the case that
// fails.
TEST(LogSettingsMapping, OutOfRangeValuesFallBackAsDocumented) {
    struct Case {
        const char* what;
        int raw;
        int expected;
        int actual;
    };
    const Case cases[] = {
        {"Level 5 counts as 0", 5, 0, mapLogLevel(5)},
        {"Level -1 counts as 0", -1, 0, mapLogLevel(-1)},
        {"Level 3 stays", 3, 3, mapLogLevel(3)},
        {"Destination 7 counts as 0", 7, 0, mapLogDestination(7, kStandard)},
        {"Destination 4 stays", 4, 4, mapLogDestination(4, kStandard)},
        {"Tilehop: Destination 7 counts as 2", 7, 2, mapLogDestination(7, kTilehop)},
        {"Tilehop: Destination 0 stays", 0, 0, mapLogDestination(0, kTilehop)},
        {"Tilehop: Destination 3 stays", 3, 3, mapLogDestination(3, kTilehop)},
        {"TimeDateFormat 9 counts as 1", 9, 1, mapTimeDateFormat(9)},
        {"TimeDateFormat 0 stays", 0, 0, mapTimeDateFormat(0)},
        {"TimeDateFormat 3 stays", 3, 3, mapTimeDateFormat(3)},
        {"SourceFileFormat 2 counts as 0", 2, 0, mapFullSourcePath(2)},
        {"SourceFileFormat 1 is the full path", 1, 1, mapFullSourcePath(1)},
        {"Flush 2 counts as 0", 2, 0, mapFlush(2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.expected, c.actual);
    }
}

TEST(LogLineLayout, ThreadIdTimeStampSourcePrefixAndMessage) {
    int length = 0;
    const std::wstring line = assemble(cmdSettingSite(), &length, L"value %d", 5);
    // There are two spaces after "(77):" because an empty tag keeps its separator. Compare "(77):
    // T [INF]" in the tag test.
    EXPECT_EQ(
        L" [TID: 2468] 13:05:07.123: CmdSetting.cpp(77):  [INF] (CmdSetting::open): value 5\n",
        line);
    // When nothing is cut, the reported length equals the number of characters written, line feed
    // included.
    EXPECT_EQ(static_cast<int>(line.size()), length);
}

TEST(LogLineLayout, FullSourcePathKeepsTheRecordedPath) {
    LogLineParts parts = cmdSettingSite();
    parts.fullSourcePath = true;
    int length = 0;
    const std::wstring line = assemble(parts, &length, L"x");
    // With fullSourcePath set, the recorded ".\\" stays in front of the file name.
    EXPECT_NE(std::wstring::npos, line.find(L"13:05:07.123: .\\CmdSetting.cpp(77):  [INF]"));
}

TEST(LogLineLayout, WithoutThreadIdTheLineBeginsWithTheTimeStamp) {
    LogLineParts parts = cmdSettingSite();
    parts.threadIdPrefix = false;
    parts.level = LOG_LEVEL_ERR;
    int length = 0;
    const std::wstring line = assemble(parts, &length, L"x");
    // Without the thread id there is no leading space at all. The line starts directly with the
    // time stamp.
    EXPECT_EQ(L"13:05:07.123: CmdSetting.cpp(77):  [ERR] (CmdSetting::open): x\n", line);
}

TEST(LogLineLayout, TagStandsBeforeTheLevel) {
    LogLineParts parts = cmdSettingSite();
    parts.tag = L"T";
    // An empty time stamp leaves no gap, so "] CmdSetting.cpp" follows the thread id with one
    // space.
    parts.timeStamp = L"";
    int length = 0;
    EXPECT_EQ(L" [TID: 2468] CmdSetting.cpp(77): T [INF] (CmdSetting::open): x\n",
              assemble(parts, &length, L"x"));
}

TEST(LogLineLayout, ArgumentsAreWrittenLiterally) {
    int length = 0;
    // A '%' inside an argument is copied as it is and is not formatted a second time.
    const std::wstring line = assemble(cmdSettingSite(), &length, L"%s", L"C:\\100%s %d");
    EXPECT_NE(std::wstring::npos, line.find(L"(CmdSetting::open): C:\\100%s %d\n"));
}

// 600 characters do not fit. The line keeps 510 characters, so index 509 is still message text,
// and a line feed is put at index 510. The reported length is 512, one more than the 511
// characters held, which marks a cut.
TEST(LogLineLayout, LongMessageIsCutTo510CharactersAndLineFeed) {
    const std::wstring message(600, L'm');
    int length = 0;
    const std::wstring line = assemble(cmdSettingSite(), &length, L"%s", message.c_str());
    EXPECT_EQ(512, length);
    ASSERT_EQ(511u, line.size());
    EXPECT_EQ(L'\n', line[510]);
    EXPECT_EQ(L'm', line[509]);
}

TEST(LogLineLayout, MessageThatJustFitsIsNotCut) {
    const std::wstring prefix =
        L" [TID: 2468] 13:05:07.123: CmdSetting.cpp(77):  [INF] (CmdSetting::open): ";
    // The message is sized so that prefix plus message is exactly 510 characters. With the line
    // feed that gives 511, the largest length that is not cut.
    const std::wstring message(510 - prefix.size(), L'm');
    int length = 0;
    const std::wstring line = assemble(cmdSettingSite(), &length, L"%s", message.c_str());
    EXPECT_EQ(511, length);
    EXPECT_EQ(prefix + message + L"\n", line);

    // One character more pushes the length to 512, the cut case.
    const std::wstring oneMore(message.size() + 1, L'm');
    assemble(cmdSettingSite(), &length, L"%s", oneMore.c_str());
    EXPECT_EQ(512, length);
}

// The label keeps only the qualified name, with a leading space, inside parentheses. It drops the
// return type, virtual, the calling-convention attribute, the parameters, a trailing const, a
// "[with ...]" template part, {anonymous} segments and lambda suffixes. A bare "<lambda()>"
// becomes " (lambda)".
TEST(LogFunctionLabel, QualifiedNameFromTheSignature) {
    struct Case {
        const char* signature;
        const wchar_t* label;
    };
    const Case cases[] = {
        {"int CmdSetting::open()", L" (CmdSetting::open)"},
        {"virtual int InstantTVCondition::isMatch()", L" (InstantTVCondition::isMatch)"},
        {"int wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int)", L" (wWinMain)"},
        {"LRESULT __attribute__((stdcall)) CZapperDlg::OnWmInput(WPARAM, LPARAM)",
         L" (CZapperDlg::OnWmInput)"},
        {"ButtonInfo* CZapperDlg::find(const ButtonEvent&) const", L" (CZapperDlg::find)"},
        {"RegConfigAccess::~RegConfigAccess()", L" (RegConfigAccess::~RegConfigAccess)"},
        {"void Outer::{anonymous}::Inner::run()", L" (Outer::Inner::run)"},
        {"HRESULT {anonymous}::helper(void (*)(int))", L" (helper)"},
        // A statement in a lambda is labelled with the function around it.
        {"RunCommand::setInstalledApplicationForInstantTV()::<lambda()>",
         L" (RunCommand::setInstalledApplicationForInstantTV)"},
        {"CmdSetting::open()::<lambda(int)>::<lambda()>", L" (CmdSetting::open)"},
        {"{anonymous}::obtain()::<lambda()>", L" (obtain)"},
        {"<lambda()>", L" (lambda)"},
        // The template arguments after the signature may hold parentheses of their own.
        {"HRESULT RegConfigAccess::GetValue(const wchar_t*, std::vector<Element>&) [with Element "
         "= long unsigned int; HRESULT = long int]",
         L" (RegConfigAccess::GetValue)"},
        {"bool RunCommand::findInstalled(Prepare) [with Prepare = "
         "RunCommand::setInstalledApplication()::<lambda()>]",
         L" (RunCommand::findInstalled)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signature);
        wchar_t label[160];
        makeFunctionLabel(c.signature, label, 160);
        EXPECT_STREQ(c.label, label);
    }
}

namespace {
struct LabelProbe {
    const char* inLambda() {
        // The lambda is called at once. __PRETTY_FUNCTION__ is a static array, so the returned
        // pointer stays valid after the lambda returns.
        return [] { return __PRETTY_FUNCTION__; }();
    }
};
} // namespace

// This checks the compiler's own spelling of a signature inside a lambda in a member of an
// anonymous-namespace type. The table above only checks strings typed by hand.
TEST(LogFunctionLabel, StatementInALambdaAsTheCompilerNamesIt) {
    wchar_t label[160];
    makeFunctionLabel(LabelProbe().inLambda(), label, 160);
    EXPECT_STREQ(L" (LabelProbe::inLambda)", label);
}

// Only the backslash is treated as a separator. A name without one is returned whole.
TEST(LogSourceName, TextAfterTheLastBackslash) {
    EXPECT_STREQ(L"CmdSetting.cpp", shortSourceName(L".\\CmdSetting.cpp"));
    EXPECT_STREQ(L"h.h", shortSourceName(L"C:\\src\\common\\h.h"));
    EXPECT_STREQ(L"plain.cpp", shortSourceName(L"plain.cpp"));
}

// The checker's command line, as a table of command lines: what each asks for, or that it
// makes no sense.
#include "CommandLine.h"
#include "TableChoice.h"
#include "TextFile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tablecheck;

namespace {

// Joins the arguments as "[a] [b] " so that empty arguments and spaces show in a failure trace;
// e.g. {L"--count", L"3"} gives "[--count] [3] ". The text is converted to UTF-8 for SCOPED_TRACE.
std::string shown(const std::vector<std::wstring>& arguments) {
    std::wstring text;
    for (const std::wstring& argument : arguments) {
        text += L"[" + argument + L"] ";
    }
    return toUtf8(text);
}

} // namespace

TEST(CommandLine, EachUseReadsAsItsAction) {
    // One accepted command line and every field it must yield: empty strings mean no path or
    // button was given, and a count of 0 means no --count.
    struct Case {
        std::vector<std::wstring> arguments;
        Action action;
        Source source;
        const wchar_t* table;
        const wchar_t* nsis;
        bool quiet;
        const wchar_t* button;
        unsigned count;
    };
    // Options may stand before or after the table and in any order; with neither a file nor
    // --machine the source is the user copy, as "--learn" and "--explain Stop" show. "--count 12"
    // before "--learn" is still accepted, so the count is tied to --learn only once all arguments
    // are read. --wix leaves nsisPath alone.
    const Case cases[] = {
        {{L"t.txt"}, Action::check, Source::file, L"t.txt", L"", false, L"", 0},
        {{L"--quiet", L"--nsis", L"t.nsh", L"t.txt"},
         Action::check,
         Source::file,
         L"t.txt",
         L"t.nsh",
         true,
         L"",
         0},
        {{L"t.txt", L"--nsis", L"t.nsh"},
         Action::check,
         Source::file,
         L"t.txt",
         L"t.nsh",
         false,
         L"",
         0},
        {{L"--machine"}, Action::check, Source::machine, L"", L"", false, L"", 0},
        {{L"--wix", L"t.wxi", L"--nsis", L"t.nsh", L"t.txt"},
         Action::check,
         Source::file,
         L"t.txt",
         L"t.nsh",
         false,
         L"",
         0},
        {{L"--user", L"--quiet"}, Action::check, Source::user, L"", L"", true, L"", 0},
        {{L"--explain", L"Stop"}, Action::explain, Source::user, L"", L"", false, L"Stop", 0},
        {{L"--explain", L"FFBC:88:0D", L"--machine"},
         Action::explain,
         Source::machine,
         L"",
         L"",
         false,
         L"FFBC:88:0D",
         0},
        {{L"t.txt", L"--explain", L"Stop"},
         Action::explain,
         Source::file,
         L"t.txt",
         L"",
         false,
         L"Stop",
         0},
        {{L"--learn"}, Action::learn, Source::user, L"", L"", false, L"", 0},
        {{L"--learn", L"--count", L"3", L"t.txt"},
         Action::learn,
         Source::file,
         L"t.txt",
         L"",
         false,
         L"",
         3},
        {{L"--count", L"12", L"--learn", L"--user"},
         Action::learn,
         Source::user,
         L"",
         L"",
         false,
         L"",
         12},
    };
    for (const Case& test : cases) {
        // Labels every failure below with this case's arguments, since the cases otherwise look
        // alike in the output.
        SCOPED_TRACE(shown(test.arguments));
        // A fresh CommandLine per case keeps one case's fields from passing for another's.
        CommandLine line;
        EXPECT_TRUE(parseCommandLine(test.arguments, line));
        EXPECT_EQ(test.action, line.action);
        EXPECT_EQ(test.source, line.source);
        EXPECT_EQ(test.table, line.tablePath);
        EXPECT_EQ(test.nsis, line.nsisPath);
        EXPECT_EQ(test.quiet, line.quiet);
        EXPECT_EQ(test.button, line.button);
        EXPECT_EQ(test.count, line.learnCount);
    }
}

TEST(CommandLine, TheIncludesAreReadEachIntoItsOwnPath) {
    CommandLine line;
    ASSERT_TRUE(parseCommandLine({L"--wix", L"t.wxi", L"--nsis", L"t.nsh", L"t.txt"}, line));
    EXPECT_EQ(L"t.wxi", line.wixPath);
    EXPECT_EQ(L"t.nsh", line.nsisPath);
    // The same object is parsed again: the expected empty wixPath shows that parsing clears fields
    // the new line does not set rather than keeping earlier ones.
    ASSERT_TRUE(parseCommandLine({L"t.txt"}, line));
    EXPECT_EQ(L"", line.wixPath);
}

TEST(CommandLine, AnythingElseShowsTheUsage) {
    // Each rejected line breaks one rule: an empty line or one with only --quiet names no table;
    // at most one source, include, row file and mode; an option that takes a value needs it;
    // --nsis and --wix go only with a file and a check; --quiet not with --explain; --count only
    // with --learn and a decimal number from 1 up that fits, so "0", "-1", "2x" and "99999999999"
    // fail. A lone "-" is an unknown option, not a table path.
    const std::vector<std::vector<std::wstring>> cases = {
        {},                                                   // no table
        {L"--quiet"},                                         // still no table
        {L"a.txt", L"b.txt"},                                 // two tables
        {L"--machine", L"--user"},                            //
        {L"--user", L"t.txt"},                                //
        {L"--nsis", L"x.nsh", L"--machine"},                  // an include only from a file
        {L"--nsis", L"a.nsh", L"--nsis", L"b.nsh", L"t.txt"}, // two includes
        {L"t.txt", L"--nsis"},                                // without its file
        {L"--wix", L"x.wxi", L"--user"},                      // rows only from a file
        {L"--wix", L"a.wxi", L"--wix", L"b.wxi", L"t.txt"},   // two row files
        {L"t.txt", L"--wix"},                                 // without its file
        {L"--explain", L"A", L"--wix", L"x.wxi", L"t.txt"},   //
        {L"--explain"},                                       // without its button
        {L"--explain", L"A", L"--explain", L"B"},             //
        {L"--explain", L"A", L"--learn"},                     // two modes
        {L"--learn", L"--explain", L"A"},                     //
        {L"--learn", L"--learn"},                             //
        {L"--explain", L"A", L"--quiet"},                     // nothing to leave out
        {L"--learn", L"--nsis", L"x.nsh", L"t.txt"},          //
        {L"--count", L"3", L"t.txt"},                         // a count without --learn
        {L"--explain", L"A", L"--count", L"3"},               //
        {L"--learn", L"--count"},                             // without its number
        {L"--learn", L"--count", L"0"},                       // no presses
        {L"--learn", L"--count", L"2x"},                      // not a number
        {L"--learn", L"--count", L"-1"},                      //
        {L"--learn", L"--count", L"99999999999"},             // out of range
        {L"--learn", L"--count", L"1", L"--count", L"2"},     // twice
        {L"--verbose", L"t.txt"},                             // unknown
        {L"-", L"t.txt"},                                     //
    };
    // Only the rejection is checked; what the fields hold after a failed parse is left open.
    for (const std::vector<std::wstring>& arguments : cases) {
        SCOPED_TRACE(shown(arguments));
        CommandLine line;
        EXPECT_FALSE(parseCommandLine(arguments, line));
    }
}

// The machine's policy MachineTableOnly: the table Zapper loads (--user, or none named) is then
// the master, judged as Zapper loads it; a named file or master stays what it is. With the
// policy every heading says what it means for the table; without it nothing changes.
TEST(TableChoice, TheTableZapperLoadsFollowsTheMachinePolicy) {
    // An empty note means policyNote must be empty; otherwise policyNote must contain it, so a
    // case pins only the part of a long note that matters.
    struct Case {
        const char* what;
        std::vector<std::wstring> arguments;
        bool policy;
        Source source;
        const wchar_t* note; // empty: no note
    };
    // Under the policy only the user source becomes machineUnderPolicy, including the user copy
    // that --explain and --learn pick when nothing else is named; --machine or a file keeps its
    // source and gets a note of its own. Without the policy every source passes through unchanged
    // with no note.
    const Case cases[] = {
        {"the check of the copy", {L"--user"}, false, Source::user, L""},
        {"an explanation", {L"--explain", L"Stop"}, false, Source::user, L""},
        {"a file", {L"t.txt"}, false, Source::file, L""},
        {"the check under the policy",
         {L"--user"},
         true,
         Source::machineUnderPolicy,
         L"  The machine's policy MachineTableOnly (HKLM\\SOFTWARE\\Policies\\KESTREL\\Zapper) "
         L"decides: Zapper loads this master, not the user's copy HKCU\\SOFTWARE\\KESTREL\\Zapper, "
         L"which it leaves as it is for when the policy goes"},
        {"an explanation under the policy",
         {L"--explain", L"Stop"},
         true,
         Source::machineUnderPolicy,
         L"decides: Zapper loads this master"},
        {"listening under the policy",
         {L"--learn", L"--user"},
         true,
         Source::machineUnderPolicy,
         L"decides: Zapper loads this master"},
        {"the master under the policy",
         {L"--explain", L"Stop", L"--machine"},
         true,
         Source::machine,
         L"is set: Zapper loads this master itself, once, at its start, and copies it to no user"},
        {"a file under the policy",
         {L"--learn", L"t.txt"},
         true,
         Source::file,
         L"is set: Zapper loads the machine's master, not a user's copy; this table reaches "
         L"Zapper once the installer writes it there"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        CommandLine line;
        ASSERT_TRUE(parseCommandLine(test.arguments, line));
        // chooseTable gets only the parsed source and the policy flag, so the same choice holds
        // for every action.
        const TableChoice choice = chooseTable(line.source, test.policy);
        EXPECT_EQ(test.source, choice.source);
        if (test.note[0] == L'\0') {
            EXPECT_EQ(L"", choice.policyNote);
        } else {
            EXPECT_NE(std::wstring::npos, choice.policyNote.find(test.note))
                << toUtf8(choice.policyNote);
        }
    }
    // The heading names the registry path as passed in; the master under the policy reads as what
    // Zapper loads, the master without it as what a user's first start copies.
    EXPECT_EQ(L"Machine master HKLM\\X, as Zapper loads it",
              registryTableHeading(Source::machineUnderPolicy, L"HKLM\\X"));
    EXPECT_EQ(L"Machine master HKLM\\X, as a user's first start copies it",
              registryTableHeading(Source::machine, L"HKLM\\X"));
    EXPECT_EQ(L"User copy HKCU\\X, as Zapper loads it",
              registryTableHeading(Source::user, L"HKCU\\X"));
}

// tablecheck.exe as the build runs it: its exit code, and the installer's include written
// only for a table without errors.
#include "BridgeStandIn.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace testing_support;

namespace {

std::optional<DWORD> check(const std::wstring& arguments) {
    return runProgram(binPath(L"tablecheck.exe"), L"--quiet " + arguments);
}

std::wstring quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

} // namespace

TEST(TablecheckProgram, TheDefaultTableGivesTheInstallersInclude) {
    TempFolder folder;
    const std::wstring include = folder.file(L"table.nsh");
    ASSERT_EQ(0u, check(L"--nsis " + quoted(include) + L" " + quoted(windowsPath(DEFAULT_TABLE)))
                      .value_or(99));
    const std::string text = readFile(include);
    EXPECT_EQ(0u, text.find("\xEF\xBB\xBF; The button table's registry writes"));
    EXPECT_NE(std::string::npos, text.find("!macro KESTREL_WRITE_BUTTON_TABLE ROOT"));
    EXPECT_NE(std::string::npos, text.find("WriteRegStr HKLM \"${ROOT}\\RemoteSetting\" "
                                           "\"Line001\" \"Start,D,FFBC,88,"));
}

// A broken table fails the build: the check ends with 1 and leaves no include, not even an
// older one, behind. So does a table whose only set can never be active, in which no button
// would do anything.
TEST(TablecheckProgram, ATableWithErrorsGivesNoInclude) {
    TempFolder folder;
    const std::wstring neverActive = folder.file(L"buttons.txt");
    writeFile(neverActive, "[RemoteButtons] = 1\nPlay,B0,C,1,0,0,0,0,,0,200,B3\n");
    for (const std::wstring& table : {windowsPath(FAULTY_TABLE), neverActive}) {
        SCOPED_TRACE(testing::PrintToString(table));
        const std::wstring include = folder.file(L"table.nsh");
        writeFile(include, "; an include of an earlier build\n");
        EXPECT_EQ(1u, check(L"--nsis " + quoted(include) + L" " + quoted(table)).value_or(99));
        EXPECT_FALSE(std::filesystem::exists(include));
    }
}

// A table whose text the installer's compiler would run as script (a definition that makes a
// quote, a bare carriage return before "!system") fails the build: exit code 1, an error
// naming each line, and no include.
TEST(TablecheckProgram, TextTheInstallersCompilerWouldRunGivesNoInclude) {
    TempFolder folder;
    const std::wstring table = folder.file(L"t.txt");
    writeFile(table, "[RemoteSetting] = 1\n"
                     "Guide,8D,FFBC,88,0,0,0,0,,0,100,App.exe ${U+22}\n"
                     "Stop,B7,C,1,0,0,0,0,,0,100,App.exe\r!system 'cmd /c echo planted'\n");
    const std::wstring include = folder.file(L"table.nsh");
    const std::wstring output = folder.file(L"output.txt");
    ChildProcess child = ChildProcess::startWithOutput(
        binPath(L"tablecheck.exe"), L"--quiet --nsis " + quoted(include) + L" " + quoted(table),
        output);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(1u, child.wait(30000).value_or(99));
    EXPECT_FALSE(std::filesystem::exists(include));
    const std::string text = readFile(output);
    EXPECT_NE(std::string::npos, text.find("t.txt:2: error: ")) << text;
    EXPECT_NE(std::string::npos, text.find("t.txt:3: error: ")) << text;
}

TEST(TablecheckProgram, AnUnreadableTableOrAWrongCommandLineGivesTwo) {
    TempFolder folder;
    EXPECT_EQ(2u, check(quoted(folder.file(L"missing.txt"))).value_or(99));
    writeFile(folder.file(L"latin1.txt"), "[ASetting] = 1\n\xE9\n");
    EXPECT_EQ(2u, check(quoted(folder.file(L"latin1.txt"))).value_or(99));
    EXPECT_EQ(2u, check(L"--nsis x.nsh --machine").value_or(99));
    EXPECT_EQ(2u, check(L"").value_or(99));
}

// --explain and --learn on a table that Zapper refuses at its start: they say so and why, end
// with 1, and never say that a line runs; --learn does not listen.
TEST(TablecheckProgram, ATableZapperRefusesRunsNothing) {
    TempFolder folder;
    const std::wstring table = folder.file(L"refused.txt");
    writeFile(table, "[EmptySetting] = 1\n"
                     "[RemoteSetting] = 1\n"
                     "Stop,B7,C,1,0,0,0,0,,0,200,B2\n");
    for (const wchar_t* mode : {L"--explain Stop", L"--explain 000C:01:B7", L"--learn"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(mode)));
        const std::wstring output = folder.file(L"explained.txt");
        ChildProcess program = ChildProcess::startWithOutput(
            binPath(L"tablecheck.exe"), std::wstring(mode) + L" " + quoted(table), output);
        EXPECT_EQ(1u, program.wait(30000).value_or(99));
        const std::string text = readFile(output);
        EXPECT_NE(std::string::npos, text.find("Zapper does not start with this table")) << text;
        EXPECT_NE(std::string::npos, text.find("the active set \"EmptySetting\" has no lines"))
            << text;
        EXPECT_EQ(std::string::npos, text.find("runs")) << text;
        EXPECT_EQ(std::string::npos, text.find("Listening")) << text;
    }
}

// The checker works out whether the machine is listed as Zapper does: the ids from the hardware
// library beside it, looked up in the machine table beside it, the manufacturer first.
TEST(TablecheckProgram, ContentsSelectFollowsTheHardwareLibraryAndTheMachineTable) {
    struct Case {
        const char* what;
        const char* ids;
        const char* verdict;
    };
    const Case cases[] = {
        {"listed", "ManufactureID=0x1234\r\nMachineID=0x42\r\n",
         "TVSetting\\Line001  skipped: Zapper skips lines named ContentsSelect on this machine, "
         "which its machine table lists (manufacturer id 0x1234, machine id 0x0042"},
        {"the manufacturer not listed", "ManufactureID=0x1235\r\nMachineID=0x42\r\n",
         "TVSetting\\Line001\n        do     press C"},
        {"the machine not listed", "ManufactureID=0x1234\r\nMachineID=0x43\r\n",
         "TVSetting\\Line001\n        do     press C"},
    };
    TempFolder folder;
    ASSERT_TRUE(copyInto(binPath(L"tablecheck.exe"), folder.path() / L"tablecheck.exe"));
    ASSERT_TRUE(copyInto(binPath(L"SysBridge.dll"), folder.path() / L"SysBridge.dll"));
    writeFile(folder.file(L"ConfigInfo.ini"),
              "[Manufacture001]\r\nManufactureID=4660\r\n"
              "[MACHINE001]\r\nMachineID=17\r\n[MACHINE002]\r\nMachineID=66\r\n");
    const std::wstring table = folder.file(L"table.txt");
    writeFile(table, "[TVSetting] = 1\n"
                     "ContentsSelect,67,FF00,1,0,0,0,0,,0,200,43\n"
                     "TV,67,FF00,1,0,0,0,0,,0,200,44\n");
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        bridge_standin::writeScript(folder.path(), test.ids);
        const std::wstring output = folder.file(L"explained.txt");
        ChildProcess program = ChildProcess::startWithOutput(
            folder.file(L"tablecheck.exe"), L"--explain TV " + quoted(table), output);
        EXPECT_EQ(0u, program.wait(30000).value_or(99));
        const std::string text = readFile(output);
        EXPECT_NE(std::string::npos, text.find(test.verdict)) << text;
    }
}

// Every program of the suite restricts its library search, once: each is run from a
// folder of its own, with Wine's relay trace of the two calls that can do it
// (SetDefaultDllDirectories, and SetDllDirectoryW where the flags are missing), which ctest
// sends to the file WINE_TRACE_FILE (with-wine-trace.sh). Each run is one the program ends at
// once: Zapper finds its instance mutex taken, Tilehop's request is too long, Tunerdesk has no
// option, Zonewatch has no firmware tool; Startpad finds nothing to start.
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace testing_support;

namespace {

constexpr wchar_t kWineDebugKey[] = L"Software\\Wine\\Debug";
constexpr DWORD kRunBoundMs = 30000;

std::string traceSince(std::uintmax_t offset) {
    std::ifstream in(std::filesystem::path(windowsPath(WINE_TRACE_FILE)), std::ios::binary);
    in.seekg(static_cast<std::streamoff>(offset));
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::uintmax_t traceSize() {
    std::error_code none; // no trace yet
    const std::uintmax_t size = std::filesystem::file_size(windowsPath(WINE_TRACE_FILE), none);
    return none ? 0 : size;
}

size_t occurrences(const std::string& text, const std::string& what) {
    size_t count = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

class LibrarySearchAtStart : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        reg::setString(HKEY_CURRENT_USER, kWineDebugKey, L"RelayInclude",
                       L"SetDefaultDllDirectories;SetDllDirectoryW");
        ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all,+relay");
    }
    static void TearDownTestSuite() {
        ::SetEnvironmentVariableW(L"WINEDEBUG", L"-all");
        reg::deleteTree(HKEY_CURRENT_USER, kWineDebugKey);
    }
};

} // namespace

TEST_F(LibrarySearchAtStart, EveryProgramCallsItOnce) {
    // Zapper's session instance, as far as a second start can tell.
    const UniqueHandle instance(::CreateMutexW(nullptr, FALSE, L"KESTREL_Remote_Controller_Mutex"));
    ASSERT_TRUE(instance.valid());
    struct Case {
        const wchar_t* program;
        std::wstring arguments;
    };
    const Case cases[] = {
        {L"Zapper.exe", L""},    {L"Startpad.exe", L""},
        {L"Tunerdesk.exe", L""}, {L"Tilehop.exe", std::wstring(300, L'x')},
        {L"Zonewatch.exe", L""}, {L"ModelProbe.exe", L""},
        {L"Dimmer.exe", L""},    {L"tablecheck.exe", L"--explain"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.program).string());
        TempFolder folder;
        ASSERT_TRUE(copyInto(binPath(c.program), folder.path() / c.program));
        const std::uintmax_t before = traceSize();
        EXPECT_TRUE(runProgram((folder.path() / c.program).wstring(), c.arguments, kRunBoundMs)
                        .has_value());
        const std::string trace = traceSince(before);
        // The program's own call (its import of KERNEL32), with the flags of the program's
        // folder, the added folders and the system folder, and its success.
        EXPECT_EQ(1u, occurrences(trace, ":Call KERNEL32.SetDefaultDllDirectories(00001000)"))
            << trace;
        EXPECT_EQ(1u,
                  occurrences(trace, ":Ret  KERNEL32.SetDefaultDllDirectories() retval=00000001"))
            << trace;
        EXPECT_EQ(0u, occurrences(trace, "SetDllDirectoryW("));
    }
}

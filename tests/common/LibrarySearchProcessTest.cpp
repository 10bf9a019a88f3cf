// Every program of the suite restricts its library search, once: each is run from a
// folder of its own, with Wine's relay trace of the two calls that can do it
// (SetDefaultDllDirectories, and SetDllDirectoryW where the flags are missing), which ctest
// sends to the file WINE_TRACE_FILE (with-wine-trace.sh). Each run is one the program ends at
// once: Zapper finds its instance mutex taken, Tilehop's request is too long, Tunerdesk has no
// option, Zonewatch has no firmware tool; Startpad finds nothing to start. Zapper's and
// Tilehop's loads of system libraries are traced too (LoadLibrary*).
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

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
        reg::setString(
            HKEY_CURRENT_USER, kWineDebugKey, L"RelayInclude",
            L"SetDefaultDllDirectories;SetDllDirectoryW;LoadLibraryA;LoadLibraryW;LoadLibraryExA;"
            L"LoadLibraryExW");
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

// The traced calls of the LoadLibrary functions that name `library` (as "hid.dll"), each line
// whole.
std::vector<std::string> libraryLoads(const std::string& trace, const std::string& library) {
    std::vector<std::string> loads;
    std::istringstream lines(trace);
    for (std::string line; std::getline(lines, line);) {
        if (line.find(":Call KERNEL32.LoadLibrary") != std::string::npos &&
            line.find("\"" + library + "\"") != std::string::npos) {
            loads.push_back(line);
        }
    }
    return loads;
}

// The system libraries that Zapper and Tilehop use but the system does not keep among its
// known ones are not imported at their start, where the loader would look in the program's
// folder first: each is loaded on first use, by every one of its loads with the flag of the
// system folder alone (LOAD_LIBRARY_SEARCH_SYSTEM32), and with success. Wine takes its own built-in
// library for a system library's name wherever a file of that name lies, so a planted library
// cannot show the difference here; the call does, and the import tables show the rest
// (installer.shipped_imports).
TEST_F(LibrarySearchAtStart, SystemLibrariesOutsideTheKnownOnesComeFromTheSystemFolderOnly) {
    struct Case {
        const wchar_t* program;
        std::vector<std::string> libraries; // loaded early in every run
    };
    const Case cases[] = {
        {L"Zapper.exe", {"comctl32.dll", "wtsapi32.dll"}},
        {L"Tilehop.exe", {"hid.dll"}},
    };
    const std::string back = ":Ret  KERNEL32.LoadLibraryExW() retval=";
    for (const Case& c : cases) {
        SCOPED_TRACE(std::filesystem::path(c.program).string());
        TempFolder folder;
        EXPECT_TRUE(copyInto(binPath(c.program), folder.path() / c.program));
        const std::uintmax_t before = traceSize();
        ChildProcess child = ChildProcess::start((folder.path() / c.program).wstring());
        EXPECT_TRUE(child.started());
        for (const std::string& library : c.libraries) {
            SCOPED_TRACE(library);
            // The loads, once the first has returned.
            std::vector<std::string> loads;
            waitUntil(
                [&] {
                    const std::string trace = traceSince(before);
                    loads = libraryLoads(trace, library);
                    return !loads.empty() &&
                           trace.find(back, trace.find(loads.front())) != std::string::npos;
                },
                kRunBoundMs);
            const std::string trace = traceSince(before);
            if (loads.empty()) {
                ADD_FAILURE() << "no load of " << library << ":\n" << trace;
                continue;
            }
            // One for each of its functions, each "0040a000 L\"hid.dll\"": the text's address,
            // the text, no file, the flags.
            for (const std::string& load : loads) {
                EXPECT_NE(std::string::npos, load.find(":Call KERNEL32.LoadLibraryExW(")) << load;
                EXPECT_NE(std::string::npos,
                          load.find(" L\"" + library + "\",00000000,00000800) ret="))
                    << load;
            }
            const size_t result = trace.find(back, trace.find(loads.front())) + back.size();
            EXPECT_NE("00000000", trace.substr(result, 8)) << trace;
        }
        // What the program goes on to do is not this test's matter.
        child.terminate();
    }
}

// The shipped Tilehop.exe under Wine, against the simulated launcher device and the HID
// launcher service stand-in: what reached the service, the exit code, the debug log.
#include "DebugOutputListener.h"
#include "HidLauncherStandIn.h"
#include "HidSimControl.h"
#include "TestSupport.h"
#include "UniqueDevInfo.h"
#include "UniqueHandle.h"

#include <windows.h>
#include <aclapi.h>
#include <setupapi.h>
// MinGW-w64's HID headers declare the functions without C linkage.
extern "C" {
#include <hidsdi.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cwchar>
#include <filesystem>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

using namespace testing_support;
using hidlauncher_standin::Service;

namespace {

// Written out, not taken from Tilehop's headers: a misspelt name must show here.
constexpr wchar_t kMutexName[] = L"PADMAIN_METRO_TO_DESKTOP_GLOBAL_MUTEX";
constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\KESTREL-Button-HID-Launcher-AppPath";
constexpr DWORD kHandOverWaitMs = 5000;
// A waited-for bound ends no earlier than this (timer granularity).
constexpr DWORD kWaitedAtLeastMs = kHandOverWaitMs - 100;
constexpr DWORD kRunBoundMs = 30000;
constexpr DWORD kServiceEndMs = 15000;
constexpr DWORD kMutexHeldMs = 2000;

struct LogLine {
    std::string tag; // ERR, WRN, INF, TRC
    std::string message;
    std::string function = {};
};

// "File.cpp(12):  [INF] (Function): message", with or without a time stamp before it.
std::vector<LogLine> parseLog(const std::string& text) {
    std::vector<LogLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) {
            line.pop_back();
        }
        const size_t open = line.find(" [");
        const size_t close = open == std::string::npos ? open : line.find("] (", open);
        const size_t colon = close == std::string::npos ? close : line.find("): ", close);
        if (colon != std::string::npos) {
            lines.push_back({line.substr(open + 2, close - open - 2), line.substr(colon + 3),
                             line.substr(close + 3, colon - close - 3)});
        }
    }
    return lines;
}

bool contains(const std::vector<LogLine>& lines, const std::string& message,
              const std::string& tag = "") {
    return std::any_of(lines.begin(), lines.end(), [&](const LogLine& line) {
        return line.message == message && (tag.empty() || line.tag == tag);
    });
}

std::string narrow(const std::wstring& text) {
    return std::string(text.begin(), text.end());
}

std::string inCodePage(UINT codePage, const std::wstring& text) {
    const int size = ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()),
                                           nullptr, 0, nullptr, nullptr);
    std::string bytes(static_cast<size_t>(size), '\0');
    ::WideCharToMultiByte(codePage, 0, text.data(), static_cast<int>(text.size()), bytes.data(),
                          size, nullptr, nullptr);
    return bytes;
}

std::vector<std::uint8_t> withZero(const std::string& bytes) {
    std::vector<std::uint8_t> result(bytes.begin(), bytes.end());
    result.push_back(0);
    return result;
}

// A copy of Tilehop in a folder of its own with a debug log at Level 3 in a file beside it,
// the launcher device's record of output reports cleared, a service stand-in at hand.
class TilehopProcess : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(copyInto(binPath(L"Tilehop.exe"), program()));
        debugLog("Level=3\r\nDestination=3\r\nTimeDateFormat=0\r\nLogFile=" +
                 narrow(logFile().wstring()) + "\r\n");
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.open());
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.clearOutputReports());
    }

    std::filesystem::path program() const { return folder_.path() / L"Tilehop.exe"; }
    std::filesystem::path logFile() const { return folder_.path() / L"tilehop-log.txt"; }

    // The [LOG] entries of the DbgLog.ini beside Tilehop; none: no settings file.
    void debugLog(const std::string& entries) const {
        const std::filesystem::path ini = folder_.path() / L"DbgLog.ini";
        std::error_code ignored;
        std::filesystem::remove(ini, ignored);
        if (!entries.empty()) {
            writeFile(ini, "[LOG]\r\n" + entries);
        }
    }

    // Starts the stand-in for one hand-over.
    void startService(const std::wstring& options = L"") {
        ASSERT_TRUE(service_.start(folder_.path(), L"--once " + options));
    }

    ChildProcess start(const std::wstring& commandLine) const {
        return ChildProcess::start(program().wstring(), commandLine);
    }

    std::optional<DWORD> run(const std::wstring& commandLine = L"") {
        const ULONGLONG begin = ::GetTickCount64();
        ChildProcess tilehop = start(commandLine);
        const std::optional<DWORD> code = tilehop.wait(kRunBoundMs);
        elapsedMs_ = ::GetTickCount64() - begin;
        return code;
    }

    std::vector<LogLine> log() const { return parseLog(readFile(logFile())); }

    // Output reports any device received since the set-up; only the launcher takes them.
    unsigned outputReports() {
        khs_output_log reports = {};
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.outputReports(reports));
        return reports.total;
    }

    // Nothing touched the device: no report reached it, none reached the service.
    void expectNoReport() {
        EXPECT_EQ(0u, outputReports());
        service_.stop();
        EXPECT_FALSE(service_.has("report"));
    }

    TempFolder folder_;
    Service service_;
    hidsim::Control control_;
    ULONGLONG elapsedMs_ = 0;
};

struct HandOverCase {
    const char* name;
    std::wstring commandLine;
    std::wstring serviceOptions;
    DWORD exitCode;
    std::string request; // the bytes the service must read, without the zero byte
};

class TilehopHandOver : public TilehopProcess,
                        public ::testing::WithParamInterface<HandOverCase> {};

std::vector<HandOverCase> handOverCases() {
    const std::string longest(259, 'x');
    // Bytes of every value, more of them than the one read of 1,024 bytes takes.
    std::wstring garbage = L"--reply-hex ";
    for (int i = 0; i < 1500; ++i) {
        wchar_t byte[3];
        std::swprintf(byte, 3, L"%02X", (i * 37 + 11) % 256);
        garbage += byte;
    }
    return {
        {"EmptyCommandLineOk", L"", L"", 1, "switch"},
        {"OkAndZeroByte", L"", L"--reply-hex 4F4B00", 1, "switch"},
        {"LowerCaseOk", L"", L"--reply ok", 0, "switch"},
        {"Okay", L"", L"--reply OKAY", 0, "switch"},
        {"MoreBeforeTheZeroByte", L"", L"--reply-hex 4F4B2E00", 0, "switch"},
        {"ClosedWithoutReply", L"", L"--close", 0, "switch"},
        {"LateConnection", L"", L"--connect-delay 1000", 1, "switch"},
        {"BlanksAreOneRequest", L"C:\\Program Files\\Kestrel\\Tv App.exe /full  screen ", L"", 1,
         "C:\\Program Files\\Kestrel\\Tv App.exe /full  screen "},
        {"Longest", std::wstring(longest.begin(), longest.end()), L"", 1, longest},
        {"GarbageLongerThanTheRead", L"", garbage, 0, "switch"},
        {"QuotesAreText", L"\"C:\\A B\\app.exe\" \"/x \"\"y\"", L"", 1,
         "\"C:\\A B\\app.exe\" \"/x \"\"y\""},
    };
}

} // namespace

TEST_P(TilehopHandOver, RequestReachesTheServiceAndTheReplyDecides) {
    const HandOverCase& c = GetParam();
    startService(c.serviceOptions);
    EXPECT_EQ(c.exitCode, run(c.commandLine).value_or(0xDEAD));

    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ("04 01", service_.value("report").value_or(""));
    EXPECT_EQ(withZero(c.request), service_.requestBytes().value_or(std::vector<std::uint8_t>{}));
    // Tilehop made the mutex itself, owned, for the whole exchange.
    EXPECT_EQ("owned", service_.value("mutex").value_or(""));
    EXPECT_EQ(c.exitCode == 1, contains(log(), "Reply is OK"));
}

INSTANTIATE_TEST_SUITE_P(Replies, TilehopHandOver, ::testing::ValuesIn(handOverCases()),
                         [](const ::testing::TestParamInfo<HandOverCase>& param) {
                             return std::string(param.param.name);
                         });

TEST_F(TilehopProcess, PathWithLettersBeyondAsciiArrivesInTheOemCodePage) {
    const std::wstring path = L"C:\\Users\\Zo\u00eb\\M\u00e9dias\\Lecteur TV.exe";
    const std::string oem = inCodePage(CP_OEMCP, path);
    // Only where the two code pages differ does the test tell them apart.
    ASSERT_NE(inCodePage(CP_ACP, path), oem);
    if (::GetOEMCP() == 437) {
        EXPECT_EQ("C:\\Users\\Zo\x89\\M\x82"
                  "dias\\Lecteur TV.exe",
                  oem);
    }
    startService();
    EXPECT_EQ(1u, run(path).value_or(0xDEAD));
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ(withZero(oem), service_.requestBytes().value_or(std::vector<std::uint8_t>{}));
}

TEST_F(TilehopProcess, RequestLongerThanTheBufferIsRefusedWhole) {
    // Up to the longest command line a process can be given.
    for (const size_t length : {260, 32000}) {
        SCOPED_TRACE(length);
        std::filesystem::remove(logFile());
        startService();
        EXPECT_EQ(0u, run(std::wstring(length, L'x')).value_or(0xDEAD));
        const auto lines = log();
        EXPECT_TRUE(contains(lines,
                             "A request of " + std::to_string(length) +
                                 " characters does not fit in 259; refused.",
                             "ERR"));
        EXPECT_FALSE(contains(lines, "ENTER TrytoHIDLaunch"));
        expectNoReport();
    }
}

// A path the OEM code page cannot carry would name another file on the service's side: it is
// refused before the mutex and the device, so the service is not woken for a pipe that would
// stay empty, and the starter launches in its own way.
TEST_F(TilehopProcess, RequestWithoutAnOemFormIsRefusedBeforeTheService) {
    startService();
    EXPECT_EQ(0u, run(L"C:\\\u4e2d\u6587\\tv.exe").value_or(0xDEAD));
    const auto lines = log();
    EXPECT_TRUE(
        contains(lines, "The request has characters the OEM code page cannot carry.", "ERR"));
    EXPECT_FALSE(contains(lines, "ENTER TrytoHIDLaunch"));
    expectNoReport();
}

// The report reaches the device through the HID class's set-output-report call, not as a
// write on the device.
TEST_F(TilehopProcess, ReportIsSetNotWritten) {
    startService();
    ASSERT_EQ(1u, run().value_or(0xDEAD));
    khs_output_log reports = {};
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.outputReports(reports));
    ASSERT_EQ(1u, reports.count);
    const khs_output_report& report = reports.reports[0];
    EXPECT_EQ(static_cast<unsigned>(KHS_LAUNCHER), report.device);
    EXPECT_EQ(static_cast<unsigned>(KHS_OUTPUT_SET_REPORT), report.kind);
    ASSERT_EQ(2u, report.length);
    EXPECT_EQ(0x04, report.data[0]);
    EXPECT_EQ(0x01, report.data[1]);
}

TEST_F(TilehopProcess, SuccessfulHandOverLogsInOrder) {
    startService();
    ASSERT_EQ(1u, run().value_or(0xDEAD));
    // '*' stands for a handle or an address.
    const std::vector<LogLine> expected = {
        {"TRC", "Alloc heap memory."},
        {"TRC", "ENTER TrytoHIDLaunch"},
        {"TRC", "ENTER TryCreateMutex"},
        {"INF", "CreateMutex Last Error code : 0"},
        {"TRC", "LEAVE TryCreateMutex"},
        {"INF", "Create Mutex succeed."},
        {"TRC", "Create a thread to to launcher desktop app!!"},
        {"INF", "try to begin HID calling."},
        {"TRC", "ENTER LaunchAppFromMetroToDesktop"},
        {"TRC", "CreateThread SUCCEED with handle[0x*]"},
        {"TRC", "ENTER CallHIDLauncher"},
        {"TRC", "ENTER FindHidDevice"},
        {"TRC", "LEAVE FindHidDevice"},
        {"TRC", "Find HID Device Successful"},
        {"TRC", "Create pipe succeed."},
        {"TRC", "ENTER CallHIDDriver"},
        {"INF", "CreateFile End"},
        {"INF", "HidD_SetOutputReport"},
        {"TRC", "LEAVE CallHIDDriver"},
        {"TRC", "CallHIDDriver Successful"},
        {"TRC", "ENTER X_Pipe_Server_Class::WaitClientConnect"},
        {"TRC", "Pipe is valid."},
        {"TRC", "Create Event successfully."},
        {"INF", "WaitForSingleObject 5000 miliseconds."},
        {"INF", "Connected"},
        {"TRC", "LEAVE X_Pipe_Server_Class::WaitClientConnect"},
        {"TRC", "Client connected successfully."},
        {"TRC", "Write pipe successfully"},
        {"TRC", "Read data from pipe."},
        {"TRC", "Reply is OK"},
        {"TRC", "Free heap memory 0x*"},
        {"TRC", "LEAVE CallHIDLauncher"},
        {"TRC", "Thread is terminate and signal."},
        {"INF", "Thread exit code : 0"},
        {"TRC", "LEAVE LaunchAppFromMetroToDesktop"},
        {"TRC", "LaunchAppFromMetroToDesktop succeed."},
        {"TRC", "After call HID : Free heap memory."},
        {"TRC", "After call HID : Release global mutex handle."},
        {"TRC", "LEAVE TrytoHIDLaunch"},
        {"INF", "Launched app by HID drvier, Exit!!"},
    };
    const std::vector<LogLine> lines = log();
    ASSERT_EQ(expected.size(), lines.size());
    // The main sequence speaks as the entry point; the rest as the operation around it.
    EXPECT_EQ("wWinMain", lines.front().function);
    EXPECT_EQ("wWinMain", lines.back().function);
    EXPECT_EQ("TrytoHIDLaunch", lines[5].function);
    EXPECT_EQ("X_Pipe_Server_Class::WaitClientConnect", lines[21].function);
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].tag, lines[i].tag);
        const std::string& want = expected[i].message;
        const size_t star = want.find('*');
        if (star == std::string::npos) {
            EXPECT_EQ(want, lines[i].message);
            continue;
        }
        // The address in hexadecimal digits, then the rest of the text.
        const std::string& got = lines[i].message;
        const std::string tail = want.substr(star + 1);
        EXPECT_EQ(want.substr(0, star), got.substr(0, star));
        if (got.size() <= star + tail.size()) {
            ADD_FAILURE() << "no address in " << got;
            continue;
        }
        const std::string digits = got.substr(star, got.size() - star - tail.size());
        EXPECT_EQ(std::string::npos, digits.find_first_not_of("0123456789abcdef")) << got;
        EXPECT_EQ(tail, got.substr(got.size() - tail.size()));
    }
}

// Without a settings file Tilehop still writes its errors, into its own file, emptied by the
// first line of each run; with one, the settings decide.
TEST_F(TilehopProcess, ErrorsGoToTouchpadTxtUnlessSettingsSayOtherwise) {
    wchar_t expanded[MAX_PATH] = {};
    ASSERT_GT(::ExpandEnvironmentStringsW(L"%LocalAppData%\\KESTREL\\QuickTiles\\Touchpad.txt",
                                          expanded, MAX_PATH),
              0u);
    const std::filesystem::path touchpad = expanded;
    std::filesystem::create_directories(touchpad.parent_path());
    const std::string stale = "a line of an earlier run\r\n";

    writeFile(touchpad, stale);
    startService(L"--reply ok");
    debugLog("");
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    const std::string text = readFile(touchpad);
    const std::vector<LogLine> lines = parseLog(text);
    EXPECT_EQ(std::string::npos, text.find(stale));
    ASSERT_EQ(1u, lines.size()) << text;
    EXPECT_EQ("ERR", lines[0].tag);
    EXPECT_EQ("Error Code: 0x80004005", lines[0].message);
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));

    writeFile(touchpad, stale);
    startService(L"--reply ok");
    debugLog("Level=0\r\nDestination=3\r\nLogFile=" + narrow(logFile().wstring()) + "\r\n");
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    EXPECT_EQ(stale, readFile(touchpad));
    EXPECT_TRUE(contains(log(), "Error Code: 0x80004005", "ERR"));

    std::error_code ignored;
    std::filesystem::remove(touchpad, ignored);
}

// Another process holds Tilehop's kept-open log file (a second Tilehop, a viewer without
// sharing): the lines are lost, the hand-over is not.
TEST_F(TilehopProcess, LogFileHeldByAnotherProcessLosesOnlyTheLines) {
    debugLog("Level=3\r\nDestination=2\r\nLogFile=" + narrow(logFile().wstring()) + "\r\n");
    writeFile(logFile(), "held\r\n");
    {
        const UniqueFileHandle holder(::CreateFileW(logFile().c_str(), GENERIC_READ | GENERIC_WRITE,
                                                    0, nullptr, OPEN_EXISTING, 0, nullptr));
        ASSERT_TRUE(holder);
        startService();
        EXPECT_EQ(1u, run().value_or(0xDEAD));
    }
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ(withZero("switch"), service_.requestBytes().value_or(std::vector<std::uint8_t>{}));
    EXPECT_EQ("held\r\n", readFile(logFile()));
}

// A pipe of that name made by someone else before Tilehop's: Tilehop does not serve it, and
// sends no report a service would answer into another's pipe. One made for a single instance
// leaves no room for Tilehop's; one made for two would (Wine lets a first-instance pipe join
// it), so Tilehop sees that its pipe is not its own.
TEST_F(TilehopProcess, PipeNameTakenEndsBeforeTheReport) {
    for (const DWORD instances : {1u, 2u}) {
        SCOPED_TRACE(instances);
        std::filesystem::remove(logFile());
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.clearOutputReports());
        UniqueFileHandle other(::CreateNamedPipeW(kPipeName, PIPE_ACCESS_DUPLEX, PIPE_TYPE_BYTE,
                                                  instances, 0, 0, 0, nullptr));
        ASSERT_TRUE(other.valid());
        startService();
        EXPECT_EQ(0u, run().value_or(0xDEAD));
        const auto lines = log();
        EXPECT_TRUE(contains(lines, "Find HID Device Successful"));
        EXPECT_FALSE(contains(lines, "Create pipe succeed."));
        EXPECT_TRUE(contains(lines, "Error Code: 0x80004005", "ERR"));
        EXPECT_EQ(instances > 1,
                  contains(lines,
                           "The pipe existed before; its maker is not trusted with the "
                           "request.",
                           "ERR"));
        expectNoReport();
    }
}

// The pipe's access list as a client reads it back while Tilehop waits for the service (none
// runs here): full control for the system, the administrators and this user, nothing else.
// Wine does not check the list when a client opens the pipe, but keeps it.
TEST_F(TilehopProcess, PipeAccessListHoldsOnlySystemAdministratorsAndTheUser) {
    ChildProcess tilehop = start(L"");
    UniqueFileHandle client;
    ASSERT_TRUE(waitUntil(
        [&] {
            client.reset(::CreateFileW(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                       OPEN_EXISTING, 0, nullptr));
            return client.valid();
        },
        kRunBoundMs));
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
              ::GetSecurityInfo(client.get(), SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                nullptr, &dacl, nullptr, &descriptor));
    client.reset();

    UniqueHandle token;
    ASSERT_TRUE(::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, token.put()));
    alignas(void*) BYTE user[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE] = {};
    DWORD size = 0;
    ASSERT_TRUE(::GetTokenInformation(token.get(), TokenUser, user, sizeof user, &size));
    BYTE system[SECURITY_MAX_SID_SIZE] = {};
    BYTE administrators[SECURITY_MAX_SID_SIZE] = {};
    size = sizeof system;
    ASSERT_TRUE(::CreateWellKnownSid(WinLocalSystemSid, nullptr, system, &size));
    size = sizeof administrators;
    ASSERT_TRUE(::CreateWellKnownSid(WinBuiltinAdministratorsSid, nullptr, administrators, &size));
    const PSID expected[] = {system, administrators, reinterpret_cast<TOKEN_USER*>(user)->User.Sid};

    ASSERT_NE(nullptr, dacl);
    ASSERT_EQ(std::size(expected), static_cast<size_t>(dacl->AceCount));
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        SCOPED_TRACE(i);
        void* entry = nullptr;
        ASSERT_TRUE(::GetAce(dacl, i, &entry));
        const auto* allowed = static_cast<const ACCESS_ALLOWED_ACE*>(entry);
        EXPECT_EQ(ACCESS_ALLOWED_ACE_TYPE, allowed->Header.AceType);
        EXPECT_EQ(static_cast<DWORD>(FILE_ALL_ACCESS), allowed->Mask);
        EXPECT_TRUE(::EqualSid(const_cast<DWORD*>(&allowed->SidStart), expected[i]));
    }
    ::LocalFree(descriptor);
    // The request went to this client, which left without a reply.
    EXPECT_EQ(0u, tilehop.wait(kRunBoundMs).value_or(0xDEAD));
}

class TilehopMutex : public TilehopProcess {};

// The holder releases after 2 s: Tilehop waits, then owns the mutex for the whole exchange
// and gives it back, not abandoned.
TEST_F(TilehopMutex, HeldTwoSecondsByAnotherProcess) {
    DebugOutputListener debugOutput;
    ASSERT_TRUE(debugOutput.start());
    debugLog("Level=3\r\nDestination=1\r\n");
    UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kMutexName));
    ASSERT_TRUE(mutex.valid());
    ASSERT_NE(static_cast<DWORD>(ERROR_ALREADY_EXISTS), ::GetLastError());
    const ULONGLONG taken = ::GetTickCount64();
    startService();

    ChildProcess tilehop = start(L"");
    const auto waiting = [](const std::vector<DebugLine>& lines) {
        return std::any_of(lines.begin(), lines.end(), [](const DebugLine& line) {
            return line.text.find(L"Mutex PADMAIN_MUTEX_NAME is exsited.Wait 5000 milliseconds.") !=
                   std::wstring::npos;
        });
    };
    ASSERT_TRUE(debugOutput.waitFor(waiting, kRunBoundMs));
    const ULONGLONG held = ::GetTickCount64() - taken;
    if (held < kMutexHeldMs) {
        // Holds on for the rest of the 2 s; Tilehop ending meanwhile fails below.
        EXPECT_EQ(static_cast<DWORD>(WAIT_TIMEOUT),
                  ::WaitForSingleObject(tilehop.handle(), static_cast<DWORD>(kMutexHeldMs - held)));
    }
    ASSERT_TRUE(::ReleaseMutex(mutex.get()));
    EXPECT_EQ(1u, tilehop.wait(kRunBoundMs).value_or(0xDEAD));

    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ("owned", service_.value("mutex").value_or(""));
    std::string text;
    for (const DebugLine& line : debugOutput.lines()) {
        text += narrow(line.text);
    }
    const auto lines = parseLog(text);
    EXPECT_TRUE(contains(lines, "Receive the mutex signal before time out.", "INF"));
    EXPECT_TRUE(contains(lines, "Create self mutex successfully.", "INF"));
    EXPECT_TRUE(contains(lines, "After call HID : Release global mutex handle."));
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(mutex.get(), 0));
    ::ReleaseMutex(mutex.get());
}

TEST_F(TilehopMutex, ExistingButUnownedIsTakenAtOnce) {
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, kMutexName));
    ASSERT_TRUE(mutex.valid());
    startService();
    EXPECT_EQ(1u, run().value_or(0xDEAD));
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ("owned", service_.value("mutex").value_or(""));
    const auto lines = log();
    EXPECT_TRUE(contains(lines, "Mutex PADMAIN_MUTEX_NAME is exsited.Wait 5000 milliseconds."));
    EXPECT_TRUE(contains(lines, "Receive the mutex signal before time out."));
    EXPECT_LT(elapsedMs_, kWaitedAtLeastMs);
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(mutex.get(), 0));
    ::ReleaseMutex(mutex.get());
}

// Two Tilehops started together: the first makes the mutex and owns it, the second waits for
// it, so the service takes one hand-over after the other, each under the mutex, whether the
// service accepts the requests or not (the failing exchange gives the mutex back, it does not
// abandon it).
struct TogetherCase {
    const char* name;
    std::wstring reply;
    DWORD exitCode;
};

class TilehopTogether : public TilehopMutex, public ::testing::WithParamInterface<TogetherCase> {};

TEST_P(TilehopTogether, HandOverOneAfterTheOther) {
    // The service connects late, so that the second Tilehop comes while the first exchange is
    // still going on.
    // A second copy with a log of its own: two processes appending to one file would lose
    // lines to each other.
    const std::filesystem::path other = folder_.path() / L"other";
    std::filesystem::create_directories(other);
    ASSERT_TRUE(copyInto(program().wstring(), other / L"Tilehop.exe"));
    writeFile(other / L"DbgLog.ini", "[LOG]\r\nLevel=3\r\nDestination=3\r\nTimeDateFormat=0\r\n"
                                     "LogFile=" +
                                         narrow((other / L"tilehop-log.txt").wstring()) + "\r\n");
    ASSERT_TRUE(
        service_.start(folder_.path(), L"--connect-delay 1500 --reply " + GetParam().reply));
    ChildProcess first = start(L"");
    ChildProcess second = ChildProcess::start((other / L"Tilehop.exe").wstring(), L"");
    EXPECT_EQ(GetParam().exitCode, first.wait(kRunBoundMs).value_or(0xDEAD));
    EXPECT_EQ(GetParam().exitCode, second.wait(kRunBoundMs).value_or(0xDEAD));
    ASSERT_TRUE(waitUntil([this] { return service_.values("end").size() >= 2; }, kServiceEndMs));
    service_.stop();

    EXPECT_EQ(2u, outputReports());
    EXPECT_EQ((std::vector<std::string>{"04 01", "04 01"}), service_.values("report"));
    EXPECT_EQ((std::vector<std::string>{"owned", "owned"}), service_.values("mutex"));
    for (const std::string& end : service_.values("end")) {
        EXPECT_EQ(0u, end.rfind("Tilehop closed the pipe", 0)) << end;
    }
    // One made the mutex, the other waited for the first to give it back.
    std::vector<LogLine> lines = log();
    for (const LogLine& line : parseLog(readFile(other / L"tilehop-log.txt"))) {
        lines.push_back(line);
    }
    const auto count = [&lines](const std::string& message) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const LogLine& line) { return line.message == message; });
    };
    EXPECT_EQ(1, count("CreateMutex Last Error code : 0"));
    EXPECT_EQ(1, count("Receive the mutex signal before time out."));
    EXPECT_EQ(0, count("The mutex was abandoned by its owner; taken over."));
}

INSTANTIATE_TEST_SUITE_P(Replies, TilehopTogether,
                         ::testing::Values(TogetherCase{"Accepted", L"OK", 1},
                                           TogetherCase{"Refused", L"NO", 0}),
                         [](const ::testing::TestParamInfo<TogetherCase>& param) {
                             return std::string(param.param.name);
                         });

// A Tilehop ended while it owns the mutex (as its launcher ends one that takes too long)
// leaves it abandoned; the next Tilehop takes it over and hands over.
TEST_F(TilehopMutex, AbandonedByAnEndedTilehopIsTakenOver) {
    // Another program's handle keeps the mutex in being when its owner goes.
    UniqueHandle mutex(::CreateMutexW(nullptr, FALSE, kMutexName));
    ASSERT_TRUE(mutex.valid());
    startService(L"--silent");
    ChildProcess ended = start(L"");
    // The request taken and no reply: the first Tilehop owns the mutex and waits.
    ASSERT_TRUE(waitUntil([this] { return service_.has("reply"); }, kRunBoundMs));
    EXPECT_EQ("owned", service_.value("mutex").value_or(""));
    ended.terminate();
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));

    Service next;
    std::filesystem::create_directories(folder_.path() / L"next");
    ASSERT_TRUE(next.start(folder_.path() / L"next"));
    EXPECT_EQ(1u, run().value_or(0xDEAD));
    ASSERT_TRUE(next.waitForExit(kServiceEndMs));
    EXPECT_EQ("owned", next.value("mutex").value_or(""));
    EXPECT_EQ(withZero("switch"), next.requestBytes().value_or(std::vector<std::uint8_t>{}));
    const auto lines = log();
    EXPECT_TRUE(contains(lines, "The mutex was abandoned by its owner; taken over.", "INF"));
    EXPECT_TRUE(contains(lines, "Create self mutex successfully.", "INF"));
    // Given back properly this time.
    EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(mutex.get(), 0));
    ::ReleaseMutex(mutex.get());
}

// The name taken by an object of another kind: no mutex, so no hand-over that could run into
// another one.
TEST_F(TilehopMutex, NameTakenByAnEventRefusesTheHandOver) {
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, kMutexName));
    ASSERT_TRUE(event.valid());
    startService();
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    EXPECT_TRUE(contains(log(), "Create Mutex failed.", "ERR"));
    expectNoReport();
}

// The program's real 5000 ms bounds, one run each.
class TilehopBoundedWaits : public TilehopProcess {};

TEST_F(TilehopBoundedWaits, ServiceThatNeverConnects) {
    startService(L"--no-connect");
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    EXPECT_GE(elapsedMs_, kWaitedAtLeastMs);
    EXPECT_TRUE(contains(log(), "Time out!!!", "INF"));
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ("04 01", service_.value("report").value_or(""));
}

TEST_F(TilehopBoundedWaits, ServiceSilentAfterTheRequest) {
    startService(L"--silent");
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    EXPECT_GE(elapsedMs_, kWaitedAtLeastMs);
    EXPECT_TRUE(contains(log(), "The service gave no reply within 5000 milliseconds."));
    ASSERT_TRUE(service_.waitForExit(kServiceEndMs));
    EXPECT_EQ(withZero("switch"), service_.requestBytes().value_or(std::vector<std::uint8_t>{}));
    EXPECT_EQ(0u, service_.value("end").value_or("").rfind("Tilehop closed the pipe", 0));
}

TEST_F(TilehopBoundedWaits, MutexHeldLongerThanTheWait) {
    UniqueHandle mutex(::CreateMutexW(nullptr, TRUE, kMutexName));
    ASSERT_TRUE(mutex.valid());
    startService();
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    EXPECT_GE(elapsedMs_, kWaitedAtLeastMs);
    const auto lines = log();
    EXPECT_TRUE(contains(lines, "Wait Mutex time out, Enter the common button launch dlg."));
    EXPECT_TRUE(contains(lines, "Create Mutex failed.", "ERR"));
    EXPECT_FALSE(contains(lines, "ENTER FindHidDevice"));
    EXPECT_FALSE(contains(lines, "Create pipe succeed."));
    expectNoReport();
    ::ReleaseMutex(mutex.get());
}

// The launcher device unplugged for the test, the remote's devices left as they are.
class TilehopWithoutDevice : public TilehopProcess {
protected:
    void SetUp() override {
        TilehopProcess::SetUp();
        ASSERT_EQ(0u,
                  runProgram(bin64Path(L"hidsim-install.exe"), L"remove launcher").value_or(99));
    }
    void TearDown() override {
        EXPECT_EQ(0u, runProgram(bin64Path(L"hidsim-install.exe"), L"install").value_or(99));
    }
};

TEST_F(TilehopWithoutDevice, NoPipeAndNoReport) {
    startService();
    EXPECT_EQ(0u, run().value_or(0xDEAD));
    const auto lines = log();
    EXPECT_TRUE(contains(lines, "LEAVE FindHidDevice"));
    EXPECT_TRUE(contains(lines, "Error Code: 0x80004005", "ERR"));
    EXPECT_FALSE(contains(lines, "Find HID Device Successful"));
    EXPECT_FALSE(contains(lines, "Create pipe succeed."));
    expectNoReport();
}

// The launcher device plugged in again with other ids: Tilehop takes only a device whose vendor
// and product id are both the service's.
class TilehopOtherIds : public TilehopProcess {
protected:
    void TearDown() override {
        EXPECT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  control_.setLauncherIds(KHS_LAUNCHER_VENDOR_ID, KHS_LAUNCHER_PRODUCT_ID));
        replug();
    }

    static void replug() {
        EXPECT_EQ(0u,
                  runProgram(bin64Path(L"hidsim-install.exe"), L"remove launcher").value_or(99));
        EXPECT_EQ(0u, runProgram(bin64Path(L"hidsim-install.exe"), L"install").value_or(99));
    }

    // Whether a present HID interface reports these ids.
    static bool present(USHORT vendorId, USHORT productId) {
        GUID hid;
        ::HidD_GetHidGuid(&hid);
        const UniqueDevInfo devices(
            ::SetupDiGetClassDevsW(&hid, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        if (!devices) {
            return false;
        }
        bool found = false;
        SP_DEVICE_INTERFACE_DATA iface = {};
        iface.cbSize = sizeof iface;
        for (DWORD i = 0;
             !found && ::SetupDiEnumDeviceInterfaces(devices.get(), nullptr, &hid, i, &iface);
             ++i) {
            std::vector<std::uint8_t> detail(sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W) +
                                             MAX_PATH * 2 * sizeof(wchar_t));
            auto* data = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(detail.data());
            data->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
            if (!::SetupDiGetDeviceInterfaceDetailW(devices.get(), &iface, data,
                                                    static_cast<DWORD>(detail.size()), nullptr,
                                                    nullptr)) {
                continue;
            }
            const UniqueFileHandle device(::CreateFileW(data->DevicePath, 0,
                                                        FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                        OPEN_EXISTING, 0, nullptr));
            HIDD_ATTRIBUTES attributes = {};
            attributes.Size = sizeof attributes;
            found = device && ::HidD_GetAttributes(device.get(), &attributes) &&
                    attributes.VendorID == vendorId && attributes.ProductID == productId;
        }
        return found;
    }
};

TEST_F(TilehopOtherIds, OneOfTheTwoIdsRightIsNotEnough) {
    struct Case {
        const char* what;
        USHORT vendorId;
        USHORT productId;
    };
    const Case cases[] = {
        {"the vendor's id, another product's", KHS_LAUNCHER_VENDOR_ID, KHS_LAUNCHER_PRODUCT_ID + 1},
        {"the product's id, another vendor's", KHS_LAUNCHER_VENDOR_ID + 1, KHS_LAUNCHER_PRODUCT_ID},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS),
                  control_.setLauncherIds(c.vendorId, c.productId));
        replug();
        // The device is there, only its ids differ.
        ASSERT_TRUE(waitUntil([&] { return present(c.vendorId, c.productId); }, kRunBoundMs));
        ASSERT_EQ(static_cast<DWORD>(ERROR_SUCCESS), control_.clearOutputReports());
        std::error_code ignored;
        std::filesystem::remove(logFile(), ignored);
        startService();
        EXPECT_EQ(0u, run().value_or(0xDEAD));
        const auto lines = log();
        EXPECT_TRUE(contains(lines, "LEAVE FindHidDevice"));
        EXPECT_FALSE(contains(lines, "Find HID Device Successful"));
        expectNoReport();
    }
}

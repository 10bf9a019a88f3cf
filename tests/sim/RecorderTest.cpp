// The recorder as tests use it: copies under any name record how they were started and
// exit as the files beside them say.
#include "Recorder.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <optional>

using namespace testing_support;

namespace {

// Tests place recorder copies under chosen names in a TempFolder and start them in one of two
// ways. runExactly controls the exact command line and working folder. runProgram and ChildProcess
// are the other way to start them. The test then reads the copy's log with recorderRecords, or
// with settledRecorderRecords to wait for running copies. setRecorderExitCode, setRecorderDelay
// and setRecorderWindow, or an exit-code file written directly, change how a copy behaves. Started
// holds the process id, which is 0 if the start failed, and an exit code that is empty if the
// process did not end within the wait.
struct Started {
    DWORD processId = 0;
    std::optional<DWORD> exitCode;
};

// Starts `program` with exactly `commandLine`, in `folder`, and waits for its end.
Started runExactly(const std::wstring& program, std::wstring commandLine,
                   const std::wstring& folder) {
    // commandLine is taken by value because CreateProcessW may write into the buffer it is given.
    // If the start fails, the test is marked failed and the empty Started is returned. Otherwise
    // the process is waited on for up to 20 seconds.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info{};
    Started started;
    if (!::CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          folder.c_str(), &startup, &info)) {
        ADD_FAILURE() << "CreateProcess failed, error " << ::GetLastError();
        return started;
    }
    // Both handles returned by CreateProcessW are owned here, so they close on every return path.
    UniqueHandle process(info.hProcess);
    UniqueHandle thread(info.hThread);
    started.processId = info.dwProcessId;
    if (::WaitForSingleObject(process.get(), 20000) == WAIT_OBJECT_0) {
        DWORD code = 0;
        ::GetExitCodeProcess(process.get(), &code);
        // Set only when the wait ended with the process signalled, so a copy still running after
        // 20 seconds leaves exitCode empty.
        started.exitCode = code;
    }
    return started;
}

std::wstring quoted(const std::wstring& path) {
    return L"\"" + path + L"\"";
}

} // namespace

// Each case starts the copy with an exact command line and folder. The record must hold the line
// unchanged, the folder, the process id and no errors. The arguments must be the line without its
// program part and one separating space. For example, two spaces before c stay as two spaces, and
// a bare name works because the program path is passed separately.
TEST(RecorderRecord, CommandLineAndWorkingFolderAsReceived) {
    TempFolder folder;
    const std::wstring program = folder.file(L"WinDVD.exe");
    ASSERT_TRUE(placeRecorder(program));
    const std::wstring elsewhere = folder.file(L"work folder");
    std::filesystem::create_directories(elsewhere);

    struct Case {
        const char* what;
        std::wstring commandLine;
        std::wstring folder;
        std::wstring arguments; // as the entry point receives them
    };
    const Case cases[] = {
        {"quoted path and arguments", quoted(program) + L" /play E:", folder.path().wstring(),
         L"/play E:"},
        {"no arguments", quoted(program), elsewhere, L""},
        {"quotes, spaces and backslashes kept", quoted(program) + L" \"a b\"  c\\\"d\\ ", elsewhere,
         L"\"a b\"  c\\\"d\\ "},
        {"a bare name instead of the path", L"WinDVD -x", elsewhere, L"-x"},
        {"non-ASCII and escapes", quoted(program) + L" Gr\u00FC\u00DFe 100% %0A %25",
         folder.path().wstring(), L"Gr\u00FC\u00DFe 100% %0A %25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the log so that each case reads exactly one record.
        std::filesystem::remove(program + recorder::kLogSuffix);
        const Started started = runExactly(program, c.commandLine, c.folder);
        // An exit code of 0 also shows the copy ended within runExactly's wait.
        ASSERT_EQ(std::optional<DWORD>(0), started.exitCode);
        const auto records = recorderRecords(program);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(c.commandLine, records[0].commandLine);
        EXPECT_EQ(c.arguments, records[0].arguments);
        EXPECT_EQ(c.folder, records[0].folder);
        EXPECT_EQ(started.processId, records[0].processId);
        EXPECT_TRUE(records[0].errors.empty());
    }
}

// Two copies in one folder keep separate logs named after each copy. Repeated starts of one copy
// append to its log in start order, with distinct process ids.
TEST(RecorderRecord, EachStartAppendsToTheLogOfItsOwnName) {
    TempFolder folder;
    const std::wstring windvd = folder.file(L"WinDVD.exe");
    const std::wstring verdant = folder.file(L"Verdant.exe");
    ASSERT_TRUE(placeRecorder(windvd));
    ASSERT_TRUE(placeRecorder(verdant));

    ASSERT_TRUE(runProgram(windvd, L"first").has_value());
    ASSERT_TRUE(runProgram(verdant, L"other").has_value());
    ASSERT_TRUE(runProgram(windvd, L"second").has_value());

    const auto records = recorderRecords(windvd);
    ASSERT_EQ(2u, records.size());
    EXPECT_EQ(quoted(windvd) + L" first", records[0].commandLine);
    EXPECT_EQ(quoted(windvd) + L" second", records[1].commandLine);
    EXPECT_NE(records[0].processId, records[1].processId);
    const auto others = recorderRecords(verdant);
    ASSERT_EQ(1u, others.size());
    EXPECT_EQ(quoted(verdant) + L" other", others[0].commandLine);
}

// The exit-code file accepts decimal, or hex with 0x or 0X, and surrounding spaces and a line end
// are allowed. Without a file the copy exits 0. An empty file, trailing non-digits, or 4294967296
// (one past the largest 32-bit value) make the copy exit with kBadSettingExitCode and note an
// error in its record.
TEST(RecorderExit, CodeFromTheFileBesideIt) {
    TempFolder folder;
    const std::wstring program = folder.file(L"Startpad.exe");
    ASSERT_TRUE(placeRecorder(program));
    const std::filesystem::path codeFile = program + recorder::kExitCodeSuffix;

    struct Case {
        const char* what;
        std::optional<std::string> file; // nothing: no file
        DWORD expected;
        bool reportsError;
    };
    const Case cases[] = {
        {"no file", std::nullopt, 0, false},
        {"decimal", "7", 7, false},
        {"hex", "0x1F", 0x1F, false},
        {"upper-case hex with spaces and a line end", " 0XfFfFfFfE \r\n", 0xFFFFFFFE, false},
        {"not a number", "12abc", recorder::kBadSettingExitCode, true},
        {"empty", "", recorder::kBadSettingExitCode, true},
        {"too large", "4294967296", recorder::kBadSettingExitCode, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both files are removed, so no case sees the code or the records of the one before.
        std::filesystem::remove(codeFile);
        std::filesystem::remove(program + recorder::kLogSuffix);
        if (c.file) {
            writeFile(codeFile, *c.file);
        }
        EXPECT_EQ(std::optional<DWORD>(c.expected), runProgram(program, L"", 20000));
        const auto records = recorderRecords(program);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(c.reportsError, !records[0].errors.empty());
    }
}

// With a 60-second delay the record appears while the copy still runs, and it carries the child's
// id. The copy is then ended. A 100 ms delay with exit code 42 runs to its end, exits with 42 and
// adds a second record.
TEST(RecorderExit, RecordIsWrittenBeforeTheDelay) {
    TempFolder folder;
    const std::wstring program = folder.file(L"Tunerdesk.exe");
    ASSERT_TRUE(placeRecorder(program));
    setRecorderDelay(program, 60000);

    ChildProcess child = ChildProcess::start(program, L"/guide");
    ASSERT_TRUE(child.started());
    // Polls for up to 10 seconds until the record appears.
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(program).size() == 1; }, 10000));
    EXPECT_TRUE(child.running());
    EXPECT_EQ(child.id(), recorderRecords(program)[0].processId);
    // Ended here so the test does not wait out the 60-second delay.
    child.terminate();

    // A short delay ends with the chosen exit code.
    setRecorderDelay(program, 100);
    setRecorderExitCode(program, 42);
    EXPECT_EQ(std::optional<DWORD>(42), runProgram(program, L"", 20000));
    EXPECT_EQ(2u, recorderRecords(program).size());
}

// The start-up information as the starter gave it, and the creation time that orders the
// starts of several copies.
TEST(RecorderStart, ShowStateAndCreationTimeAsGiven) {
    // The first copy is started once with SW_HIDE. The second is started with SW_SHOWMINNOACTIVE
    // and then with no show flags.
    TempFolder folder;
    const std::wstring first = folder.file(L"Tilehop.exe");
    const std::wstring second = folder.file(L"PCastHD2.exe");
    ASSERT_TRUE(placeRecorder(first));
    ASSERT_TRUE(placeRecorder(second));
    struct Case {
        const std::wstring* program;
        DWORD flags;
        WORD show;
    };
    const Case cases[] = {{&first, STARTF_USESHOWWINDOW, SW_HIDE},
                          {&second, STARTF_USESHOWWINDOW, SW_SHOWMINNOACTIVE},
                          {&second, 0, 0}};
    // Each start is waited for before the next, so the recorded creation times must rise in case
    // order.
    for (const Case& c : cases) {
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = c.flags;
        startup.wShowWindow = c.show;
        PROCESS_INFORMATION info{};
        std::wstring commandLine = quoted(*c.program);
        ASSERT_TRUE(::CreateProcessW(c.program->c_str(), commandLine.data(), nullptr, nullptr,
                                     FALSE, 0, nullptr, nullptr, &startup, &info));
        UniqueHandle process(info.hProcess);
        UniqueHandle thread(info.hThread);
        ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(process.get(), 20000));
    }
    const auto firstRecords = recorderRecords(first);
    const auto secondRecords = recorderRecords(second);
    ASSERT_EQ(1u, firstRecords.size());
    ASSERT_EQ(2u, secondRecords.size());
    EXPECT_EQ(static_cast<DWORD>(STARTF_USESHOWWINDOW), firstRecords[0].startupFlags);
    EXPECT_EQ(SW_HIDE, firstRecords[0].showWindow);
    EXPECT_EQ(static_cast<DWORD>(STARTF_USESHOWWINDOW), secondRecords[0].startupFlags);
    EXPECT_EQ(SW_SHOWMINNOACTIVE, secondRecords[0].showWindow);
    // Only the absence of STARTF_USESHOWWINDOW is checked for the start made with no flags.
    EXPECT_EQ(0u, secondRecords[1].startupFlags & STARTF_USESHOWWINDOW);
    EXPECT_LT(firstRecords[0].created, secondRecords[0].created);
    EXPECT_LT(secondRecords[0].created, secondRecords[1].created);
}

// A settled read waits until no copy runs from the path, so that a start made a moment ago is
// in it; the copy here runs on for a while after its record.
TEST(RecorderStart, SettledRecordsWaitForARunningCopy) {
    // With a one-second delay the copy is still running when the settled read begins. Once that
    // read returns, the copy must have ended and its single record must be in it.
    TempFolder folder;
    const std::wstring program = folder.file(L"Cinedeck.exe");
    ASSERT_TRUE(placeRecorder(program));
    setRecorderDelay(program, 1000);
    ChildProcess child = ChildProcess::start(program, L"/tv");
    ASSERT_TRUE(child.started());
    EXPECT_EQ(1u, settledRecorderRecords(program).size());
    EXPECT_FALSE(child.running());
}

// A copy given a window class creates a hidden window and keeps running with no messages recorded.
// WM_CLOSE makes it exit with the scripted code 3. The close is added to the existing record,
// since the count stays 1.
TEST(RecorderWindow, KeptUntilClosedThenTheCloseIsRecorded) {
    TempFolder folder;
    const std::wstring program = folder.file(L"PCastHD2.exe");
    ASSERT_TRUE(placeRecorder(program));
    constexpr wchar_t kClass[] = L"KestrelRecorderWindowTest";
    setRecorderWindow(program, kClass);
    setRecorderExitCode(program, 3);

    ChildProcess child = ChildProcess::start(program, L"/show_full");
    HWND window = nullptr;
    // The assignment inside the lambda keeps the found window for the sends below.
    ASSERT_TRUE(
        waitUntil([&] { return (window = ::FindWindowW(kClass, nullptr)) != nullptr; }, 10000));
    EXPECT_FALSE(::IsWindowVisible(window));
    EXPECT_TRUE(child.running());
    ASSERT_EQ(1u, recorderRecords(program).size());
    EXPECT_TRUE(recorderRecords(program)[0].windowMessages.empty());

    DWORD_PTR ignored = 0;
    // SendMessageTimeoutW returns only after the window handled the message or the 10 seconds ran
    // out.
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 10000, &ignored));
    EXPECT_EQ(std::optional<DWORD>(3), child.wait(10000));
    const auto records = recorderRecords(program);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(std::vector<std::string>{"WM_CLOSE"}, records[0].windowMessages);
}

// The window is given a 1000 ms hang. A WM_NULL with a 200 ms timeout fails while the copy keeps
// running. A close sent with a 20-second timeout gets through once the hang is over. The copy
// exits 0, since no exit code was scripted, and records WM_CLOSE.
TEST(RecorderWindow, AHungWindowAnswersOnlyAfterItsHang) {
    TempFolder folder;
    const std::wstring program = folder.file(L"PCastHD2.exe");
    ASSERT_TRUE(placeRecorder(program));
    constexpr wchar_t kClass[] = L"KestrelRecorderHungTest";
    constexpr DWORD kHangMs = 1000;
    setRecorderWindow(program, kClass, kHangMs);

    ChildProcess child = ChildProcess::start(program);
    HWND window = nullptr;
    ASSERT_TRUE(
        waitUntil([&] { return (window = ::FindWindowW(kClass, nullptr)) != nullptr; }, 10000));
    DWORD_PTR ignored = 0;
    EXPECT_FALSE(::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, 200, &ignored));
    EXPECT_TRUE(child.running());
    // After the hang the window serves again, the close included.
    ASSERT_TRUE(::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, 20000, &ignored));
    EXPECT_EQ(std::optional<DWORD>(0), child.wait(10000));
    EXPECT_EQ(std::vector<std::string>{"WM_CLOSE"}, recorderRecords(program)[0].windowMessages);
}

// The test process itself must run as 32-bit under WOW64. Each copy placed as a 32-bit or a 64-bit
// build records the matching bitness and the command line as sent.
TEST(RecorderBitness, EachCopyReportsTheProcessKindItRunsAs) {
    BOOL wow64 = FALSE;
    ASSERT_TRUE(::IsWow64Process(::GetCurrentProcess(), &wow64));
    ASSERT_TRUE(wow64) << "the tests run as 32-bit programs in a 64-bit prefix";

    TempFolder folder;
    for (int bits : {32, 64}) {
        SCOPED_TRACE(bits);
        const std::wstring program =
            folder.file(L"native" + std::to_wstring(bits) + L"lumaset.exe");
        ASSERT_TRUE(placeRecorder(program, bits));
        ASSERT_EQ(std::optional<DWORD>(0), runProgram(program, L"-set 40"));
        const auto records = recorderRecords(program);
        ASSERT_EQ(1u, records.size());
        EXPECT_EQ(bits, records[0].bits);
        EXPECT_EQ(quoted(program) + L" -set 40", records[0].commandLine);
    }
}

// A window of this process is registered, shown and put in front before the copy starts. The copy
// records the foreground window as a handle value, which must equal this window's handle.
TEST(RecorderForeground, TheWindowInFrontWhenItStarted) {
    WNDCLASSW windowClass = {};
    windowClass.lpfnWndProc = ::DefWindowProcW;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"KestrelRecorderFront";
    ASSERT_NE(0, ::RegisterClassW(&windowClass));
    const HWND front =
        ::CreateWindowExW(0, windowClass.lpszClassName, L"front", WS_OVERLAPPEDWINDOW, 0, 0, 200,
                          100, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(nullptr, front);
    ::ShowWindow(front, SW_SHOWNORMAL);
    ASSERT_TRUE(::SetForegroundWindow(front));

    TempFolder folder;
    const std::wstring program = folder.file(L"Tunerdesk.exe");
    ASSERT_TRUE(placeRecorder(program));
    EXPECT_EQ(std::optional<DWORD>(0), runProgram(program));
    const auto records = recorderRecords(program);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(front), records[0].foreground);
    ::DestroyWindow(front);
}

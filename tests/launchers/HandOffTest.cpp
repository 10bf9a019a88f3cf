// The start-screen hand-off as the shipped launchers run it. Tunerdesk carries it here: with an
// option it does not know ("/guide" in lower case) the hand-off is all it does. Recorder copies
// stand in for Tilehop: the installed one and the one beside the launcher.
#include "LauncherMachine.h"
#include "ProgramInstall.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "UniqueHandle.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 15000;
constexpr DWORD kHandOffWaitMs = 5000;
// A waited-for bound ends no earlier than this (timer granularity).
constexpr DWORD kWaitedAtLeastMs = kHandOffWaitMs - 100;
constexpr DWORD kCutShortExitCode = 0xFFFFFFFF;
constexpr char kShellStartError[] = "Error Code: 0x80004005";

std::wstring quoted(const std::filesystem::path& path) {
    return L"\"" + path.wstring() + L"\"";
}

// Tunerdesk in a folder with blanks, as below the program-files folder, a Tilehop beside it.
class HandOffTest : public ::testing::Test {
protected:
    std::filesystem::path placeTilehop(const std::filesystem::path& folder) {
        std::filesystem::create_directories(folder);
        const auto tilehop = folder / L"Tilehop.exe";
        EXPECT_TRUE(placeRecorder(tilehop));
        return tilehop;
    }

    LauncherMachine machine_;
    ProgramInstall tunerdesk_{L"Tunerdesk.exe", L"Kestrel Buttons"};
    std::filesystem::path beside_ = placeTilehop(tunerdesk_.folder());
};

} // namespace

TEST_F(HandOffTest, InstalledTilehopIsOneShellStartReadFromTheSixtyFourBitView) {
    const auto installed = placeTilehop(machine_.folder().path() / L"QuickTiles");
    const auto otherView = placeTilehop(machine_.folder().path() / L"QuickTiles32");
    machine_.setTilehopInstallPath(installed.parent_path(), KEY_WOW64_64KEY);
    machine_.setTilehopInstallPath(otherView.parent_path(), KEY_WOW64_32KEY);

    EXPECT_EQ(std::optional<DWORD>(0), tunerdesk_.run(L"/guide"));
    // Nobody waits for a shell start: its record may follow the launcher's end.
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(installed).size() == 1; }, kTimeoutMs));
    EXPECT_TRUE(settledRecorderRecords(otherView).empty());
    EXPECT_TRUE(recorderRecords(beside_).empty());
    EXPECT_TRUE(tunerdesk_.messages("ERR").empty());
    const auto messages = tunerdesk_.messages();
    const std::string started = "ShellExecute " + installed.string() + " with return value [";
    EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [&](const std::string& message) {
                  return message.rfind(started, 0) == 0;
              }));
}

TEST_F(HandOffTest, WithoutInstallPathTheCopyBesideIsStartedQuotedWithoutArguments) {
    EXPECT_EQ(std::optional<DWORD>(0), tunerdesk_.run(L"/guide"));
    const auto records = recorderRecords(beside_);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(quoted(beside_), records[0].commandLine);
    EXPECT_EQ(L"", records[0].arguments);

    // The two failures of the installed start, then the fallback's outcome on the line of the
    // launcher's call.
    std::vector<ProgramLogLine> relevant;
    for (const ProgramLogLine& line : tunerdesk_.log()) {
        if (line.level == "ERR" || line.function == "wWinMain") {
            relevant.push_back(line);
        }
    }
    ASSERT_EQ(4u, relevant.size());
    EXPECT_EQ("argv is:/guide", relevant[0].message);
    EXPECT_EQ("getSpecialRegValue", relevant[1].function);
    EXPECT_EQ(kShellStartError, relevant[1].message);
    EXPECT_EQ("tryToCallTilehop", relevant[2].function);
    EXPECT_EQ(kShellStartError, relevant[2].message);
    EXPECT_EQ("WaitForSingleObject return WAIT_OBJECT_0", relevant[3].message);
    EXPECT_EQ(0u, relevant[3].source.rfind("Tunerdesk.cpp(", 0)) << relevant[3].source;
}

// The tile-launcher product registered a folder that holds no Tilehop: the shell start fails
// and the copy beside the launcher is started instead.
TEST_F(HandOffTest, InstallPathWithoutTilehopFallsBackToTheCopyBeside) {
    const auto empty = machine_.folder().path() / L"QuickTiles";
    std::filesystem::create_directories(empty);
    machine_.setTilehopInstallPath(empty, KEY_WOW64_64KEY);

    EXPECT_EQ(std::optional<DWORD>(0), tunerdesk_.run(L"/guide"));
    const auto records = recorderRecords(beside_);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(quoted(beside_), records[0].commandLine);

    const std::string started =
        "ShellExecute " + (empty / L"Tilehop.exe").string() + " with return value [";
    const auto messages = tunerdesk_.messages("INF");
    const auto shellStart =
        std::find_if(messages.begin(), messages.end(),
                     [&](const std::string& message) { return message.rfind(started, 0) == 0; });
    ASSERT_NE(messages.end(), shellStart);
    // The shell's failure codes are 32 and below.
    EXPECT_LE(std::stoi(shellStart->substr(started.size())), 32) << *shellStart;
    std::vector<ProgramLogLine> errors;
    for (const ProgramLogLine& line : tunerdesk_.log()) {
        if (line.level == "ERR") {
            errors.push_back(line);
        }
    }
    ASSERT_EQ(1u, errors.size());
    EXPECT_EQ("tryToCallTilehop", errors[0].function);
    EXPECT_EQ(kShellStartError, errors[0].message);
    EXPECT_EQ(1u, tunerdesk_.count("WaitForSingleObject return WAIT_OBJECT_0"));
}

TEST_F(HandOffTest, NoTilehopAnywhereIsLoggedAndTheLauncherGoesOn) {
    std::filesystem::remove(beside_);
    const auto peridot = machine_.installPeridot();
    EXPECT_EQ(std::optional<DWORD>(0), tunerdesk_.run(L"/tv"));
    EXPECT_EQ(1u, tunerdesk_.count("CreateProcess FAILED."));
    const auto records = awaitRecorderRecords(peridot, 1);
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(L"/show_full", records[0].arguments);
}

// Waits out the hand-off's bound.
TEST(HandOffTimeout, AHangingCopyIsEndedAfterFiveSecondsAndTheLauncherGoesOn) {
    LauncherMachine machine;
    const auto peridot = machine.installPeridot();
    ProgramInstall tunerdesk(L"Tunerdesk.exe");
    const auto tilehop = tunerdesk.folder() / L"Tilehop.exe";
    ASSERT_TRUE(placeRecorder(tilehop));
    setRecorderDelay(tilehop, 60000);

    const ULONGLONG begin = ::GetTickCount64();
    ChildProcess run = tunerdesk.start(L"/Guide");
    ASSERT_TRUE(waitUntil([&] { return recorderRecords(tilehop).size() == 1; }, kTimeoutMs));
    const UniqueHandle hanging(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE,
                                             recorderRecords(tilehop)[0].processId));
    ASSERT_TRUE(hanging);
    EXPECT_EQ(std::optional<DWORD>(0), run.wait(kTimeoutMs));
    const ULONGLONG elapsed = ::GetTickCount64() - begin;
    EXPECT_GE(elapsed, kWaitedAtLeastMs);
    EXPECT_LT(elapsed, kHandOffWaitMs + 5000);

    ASSERT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), ::WaitForSingleObject(hanging.get(), kTimeoutMs));
    DWORD exitCode = 0;
    ASSERT_TRUE(::GetExitCodeProcess(hanging.get(), &exitCode));
    EXPECT_EQ(kCutShortExitCode, exitCode);
    EXPECT_EQ(1u, tunerdesk.count("WaitForSingleObject not return WAIT_OBJECT_0"));
    const auto started = awaitRecorderRecords(peridot, 1);
    ASSERT_EQ(1u, started.size());
    EXPECT_EQ(L"/show_full /show_epg", started[0].arguments);
}

// Both launchers hand off before they start the application, on either road to Tilehop: the
// Tilehop (a recorder, installed or beside the launcher) was created before the application.
// Tilehop is started hidden, the application shown normally.
TEST(HandOffOrder, TilehopComesBeforeTheApplicationInBothLaunchers) {
    struct Case {
        const char* what;
        const wchar_t* launcher;
        const wchar_t* arguments;
        bool installed;
    };
    const Case cases[] = {
        {"Startpad, Tilehop installed", L"Startpad.exe", L"", true},
        {"Startpad, Tilehop beside it", L"Startpad.exe", L"", false},
        {"Tunerdesk, Tilehop installed", L"Tunerdesk.exe", L"/Guide", true},
        {"Tunerdesk, Tilehop beside it", L"Tunerdesk.exe", L"/Guide", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherMachine machine;
        machine.setRegion(L"US");
        const bool startpad = std::wstring(c.launcher) == L"Startpad.exe";
        const auto application = startpad ? machine.installArcSoftTV() : machine.installPeridot();
        ProgramInstall launcher(c.launcher);
        const auto tilehop =
            (c.installed ? machine.folder().path() / L"QuickTiles" : launcher.folder()) /
            L"Tilehop.exe";
        std::filesystem::create_directories(tilehop.parent_path());
        ASSERT_TRUE(placeRecorder(tilehop));
        if (c.installed) {
            machine.setTilehopInstallPath(tilehop.parent_path(), KEY_WOW64_64KEY);
        }

        EXPECT_EQ(std::optional<DWORD>(0), launcher.run(c.arguments));
        const auto handOff = awaitRecorderRecords(tilehop, 1);
        const auto started = awaitRecorderRecords(application, 1);
        ASSERT_EQ(1u, handOff.size());
        ASSERT_EQ(1u, started.size());
        EXPECT_LT(handOff[0].created, started[0].created);
        EXPECT_NE(0u, handOff[0].startupFlags & STARTF_USESHOWWINDOW);
        EXPECT_EQ(SW_HIDE, handOff[0].showWindow);
        EXPECT_NE(0u, started[0].startupFlags & STARTF_USESHOWWINDOW);
        EXPECT_EQ(SW_SHOWNORMAL, started[0].showWindow);
    }
}

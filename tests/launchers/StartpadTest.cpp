// The shipped Startpad.exe: the region, Media Center, the right Windows key as a low-level hook
// in this process sees it, the hand-off (a recorder as Tilehop beside Startpad) and the
// candidate applications (recorders where the registry says they are).
#include "Decoys.h"
#include "KeyboardRecorder.h"
#include "LauncherMachine.h"
#include "ProgramInstall.h"
#include "RecorderLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

constexpr char kRightWindowsKey[] = "5Cv 5C^";
constexpr DWORD kKeysWithinMs = 5000;

class StartpadTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(placeRecorder(tilehop_));
        ASSERT_TRUE(keyboard_.installed());
    }

    void run() {
        startpad_.clearLog();
        keyboard_.clear();
        EXPECT_EQ(std::optional<DWORD>(0), startpad_.run());
    }

    bool handedOff() const { return recorderRecords(tilehop_).size() == 1; }

    // The applications each start recorded, in the order given, once none of them runs any
    // more: a start Startpad made has been recorded by then.
    static std::vector<size_t> starts(const std::vector<std::filesystem::path>& programs) {
        std::vector<size_t> counts;
        for (const auto& program : programs) {
            counts.push_back(program.empty() ? 0 : settledRecorderRecords(program).size());
        }
        return counts;
    }

    LauncherMachine machine_;
    ProgramInstall startpad_{L"Startpad.exe"};
    std::filesystem::path tilehop_ = startpad_.folder() / L"Tilehop.exe";
    KeyboardRecorder keyboard_;
};

} // namespace

TEST_F(StartpadTest, WithMediaCenterNothingHappensInAnyRegion) {
    machine_.installMediaCenter();
    const std::vector<std::filesystem::path> apps = {
        machine_.installArcSoftTV(), machine_.installSMILauncher(), machine_.installMediaPlayer()};
    for (const wchar_t* region : {L"J", L"N", L"j", L"US", L""}) {
        SCOPED_TRACE(testing::Message()
                     << "region \"" << std::string(region, region + wcslen(region)) << "\"");
        machine_.setRegion(region);
        run();
        EXPECT_EQ("", describe(keyboard_.keys()));
        EXPECT_FALSE(handedOff());
        EXPECT_EQ((std::vector<size_t>{0, 0, 0}), starts(apps));
        // After the region lines only the Media Center check.
        const auto messages = startpad_.messages("INF");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ("Media Center Path is: C:\\windows\\eHome\\ehshell.exe", messages.back());
        EXPECT_EQ(0u, messages.front().rfind("Reg path : ", 0));
    }
}

TEST_F(StartpadTest, RegionsJAndNPressTheRightWindowsKeyAndStartNothing) {
    const std::vector<std::filesystem::path> apps = {machine_.installArcSoftTV(),
                                                     machine_.installMediaPlayer()};
    for (const wchar_t* region : {L"J", L"N"}) {
        SCOPED_TRACE(region[0]);
        machine_.setRegion(region);
        run();
        keyboard_.waitForCount(2, kKeysWithinMs);
        EXPECT_EQ(kRightWindowsKey, describe(keyboard_.keys()));
        EXPECT_FALSE(handedOff());
        EXPECT_EQ((std::vector<size_t>{0, 0}), starts(apps));
    }
}

TEST_F(StartpadTest, LowerCaseRegionIsLikeAnyOther) {
    const auto arcSoft = machine_.installArcSoftTV();
    machine_.setRegion(L"j");
    run();
    EXPECT_EQ("", describe(keyboard_.keys()));
    EXPECT_TRUE(handedOff());
    EXPECT_EQ(1u, awaitRecorderRecords(arcSoft, 1).size());
}

TEST_F(StartpadTest, TheFirstCandidateFoundIsStartedWithItsParameters) {
    enum Install { kAbsent, kBroken, kPresent };
    struct Case {
        const char* what;
        Install arcSoft; // kBroken: registered, its program deleted
        Install smi;     // kBroken: "Path" without its trailing backslash
        bool player;
        int started; // 0 ArcSoft TV, 1 SMILauncher, 2 Media Player, -1 none
    };
    const Case cases[] = {
        {"all three", kPresent, kPresent, true, 0},
        {"ArcSoft TV registered, its program deleted", kBroken, kPresent, true, 1},
        {"SMILauncher's Path without its backslash", kAbsent, kBroken, true, 2},
        {"nothing installed", kAbsent, kAbsent, false, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LauncherMachine::clean();
        machine_.setRegion(L"US");
        std::filesystem::remove(tilehop_.wstring() + L".log");
        const std::filesystem::path apps[] = {
            c.arcSoft == kAbsent ? std::filesystem::path()
                                 : machine_.installArcSoftTV(c.arcSoft == kPresent),
            c.smi == kAbsent ? std::filesystem::path()
                             : machine_.installSMILauncher(c.smi == kPresent),
            c.player ? machine_.installMediaPlayer() : std::filesystem::path()};
        run();

        EXPECT_TRUE(handedOff());
        EXPECT_EQ("", describe(keyboard_.keys()));
        // The one started, then the others once nothing of them runs any more.
        if (c.started >= 0) {
            EXPECT_EQ(1u, awaitRecorderRecords(apps[c.started], 1).size());
        }
        std::vector<size_t> expected(3, 0);
        if (c.started >= 0) {
            expected[static_cast<size_t>(c.started)] = 1;
        }
        EXPECT_EQ(expected, starts({apps[0], apps[1], apps[2]}));
        const std::string lines[] = {" Exe name:" + apps[0].string() + " ,param:-h",
                                     " Exe name:" + apps[1].string() + " ,param:",
                                     " Exe name:" + apps[2].string() + " ,param:"};
        const auto messages = startpad_.messages();
        EXPECT_EQ(c.started < 0 ? 0 : 1,
                  std::count_if(messages.begin(), messages.end(), [](const std::string& line) {
                      return line.rfind(" Exe name:", 0) == 0;
                  }));
        if (c.started >= 0) {
            EXPECT_EQ(1u, startpad_.count(lines[c.started]));
            const auto records = recorderRecords(apps[c.started]);
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(c.started == 0 ? L"-h" : L"", records.front().arguments);
            // Shown normally, as an application the user asked for.
            EXPECT_NE(0u, records.front().startupFlags & STARTF_USESHOWWINDOW);
            EXPECT_EQ(SW_SHOWNORMAL, records.front().showWindow);
        }
    }
}

// "Region" as anything may have left it: its raw data is the region's text whatever its type,
// read whole up to the 259 characters the buffer holds, with or without their terminator; a
// longer value is not read at all, which leaves the region empty.
TEST_F(StartpadTest, RegionOfAnyTypeOrLength) {
    machine_.installMediaPlayer();
    const auto text = [](const std::wstring& value) {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(value.c_str());
        return std::vector<std::uint8_t>(bytes, bytes + (value.size() + 1) * sizeof(wchar_t));
    };
    const std::string longest = "J" + std::string(258, 'x');
    struct Case {
        const char* what;
        DWORD type;
        std::vector<std::uint8_t> data;
        std::string region; // as Startpad logs it
    };
    const Case cases[] = {
        {"the number 0x4A", REG_DWORD, {0x4A, 0, 0, 0}, "J"},
        {"one byte", REG_BINARY, {0x4A}, "J"},
        {"a multi-string", REG_MULTI_SZ, {0x4A, 0, 0, 0, 0, 0}, "J"},
        {"259 characters without terminator", REG_BINARY,
         [&] {
             auto data = text(L"J" + std::wstring(258, L'x'));
             data.resize(518);
             return data;
         }(),
         longest},
        {"259 characters and the terminator", REG_SZ, text(L"J" + std::wstring(258, L'x')),
         longest},
        {"260 characters and the terminator", REG_SZ, text(L"J" + std::wstring(259, L'x')), ""},
        {"10,000 characters", REG_SZ, text(L"J" + std::wstring(9999, L'x')), ""},
        {"no data", REG_BINARY, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(tilehop_.wstring() + L".log");
        reg::setBinary(HKEY_LOCAL_MACHINE, launcher_names::kRegionKey, L"Region", c.data, c.type,
                       KEY_WOW64_32KEY);
        run();
        EXPECT_EQ(1u, startpad_.count("region is:" + c.region));
        if (!c.region.empty()) {
            keyboard_.waitForCount(2, kKeysWithinMs);
            EXPECT_EQ(kRightWindowsKey, describe(keyboard_.keys()));
            EXPECT_FALSE(handedOff());
        } else {
            EXPECT_EQ("", describe(keyboard_.keys()));
            EXPECT_TRUE(handedOff());
            EXPECT_EQ(c.data.empty() ? 0u : 1u, startpad_.count("getDMIRegion failed."));
        }
    }
}

// The chosen application's file is there but the shell cannot start it: Startpad notes it at
// TRC, tries no other candidate and ends with exit code 0.
TEST_F(StartpadTest, ApplicationThatCannotBeStartedEndsTheRun) {
    machine_.setRegion(L"US");
    const auto arcSoft = machine_.installArcSoftTV();
    const auto player = machine_.installMediaPlayer();
    writeFile(arcSoft, "not a program");
    run();
    EXPECT_TRUE(handedOff());
    const auto messages = startpad_.messages("TRC");
    EXPECT_EQ(1, std::count_if(messages.begin(), messages.end(), [](const std::string& line) {
                  return line.rfind("ZAPPER FAILED APPEXECUTE ", 0) == 0;
              }));
    EXPECT_EQ((std::vector<size_t>{0, 0}), starts({arcSoft, player}));
}

// Windows Media Player, found by its App Paths entry, is started as the program that entry
// names, by its full path: a "Wmplayer.exe" in Startpad's current folder, or in a folder in
// front of PATH, never runs, although the shell finds either first when given the bare name.
TEST_F(StartpadTest, MediaPlayerIsStartedAsItsAppPathsEntryNamesIt) {
    machine_.setRegion(L"US");
    const auto player = machine_.installMediaPlayer();
    const Decoys decoys(L"Wmplayer.exe");
    for (const Decoys::Place place : {Decoys::Place::currentFolder, Decoys::Place::pathFolder}) {
        SCOPED_TRACE(place == Decoys::Place::currentFolder ? "decoy in the current folder"
                                                           : "decoy on PATH");
        decoys.keepOnly(place);
        std::filesystem::remove(player.wstring() + L".log");
        startpad_.clearLog();
        ChildProcess child = ChildProcess::start(startpad_.program().wstring(), L"",
                                                 decoys.currentFolder().wstring());
        ASSERT_TRUE(child.started());
        EXPECT_EQ(std::optional<DWORD>(0), child.wait(30000));
        EXPECT_EQ(1u, awaitRecorderRecords(player, 1).size());
        EXPECT_EQ(0u, decoys.starts());
        EXPECT_EQ(1u, startpad_.count(" Exe name:" + player.string() + " ,param:"));
    }
}

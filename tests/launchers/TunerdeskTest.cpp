// The shipped Tunerdesk.exe: each option against the applications installed, the hand-off it
// runs first (a recorder as Tilehop beside it), and the power option without a guide window.
#include "Decoys.h"
#include "LauncherMachine.h"
#include "ProgramInstall.h"
#include "RecorderLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace testing_support;

namespace {

class TunerdeskTest : public ::testing::Test {
protected:
    // Runs Tunerdesk with `arguments`; exit code 0 in every case.
    void run(const std::wstring& arguments) {
        tunerdesk_.clearLog();
        EXPECT_EQ(std::optional<DWORD>(0), tunerdesk_.run(arguments));
    }

    static void forget(const std::filesystem::path& program) {
        std::error_code ignored;
        std::filesystem::remove(program.wstring() + L".log", ignored);
    }

    // The arguments of each start of `program` since it was last forgotten, once there are
    // `expected` (started through the shell, it may record after Tunerdesk has ended); with
    // none expected, once no copy of it runs, so that a start Tunerdesk made would show. Each
    // start was shown normally.
    static std::vector<std::wstring> starts(const std::filesystem::path& program,
                                            size_t expected = 0) {
        std::vector<std::wstring> arguments;
        if (program.empty()) {
            return arguments;
        }
        for (const RecorderRecord& record : expected > 0 ? awaitRecorderRecords(program, expected)
                                                         : settledRecorderRecords(program)) {
            arguments.push_back(record.arguments);
            EXPECT_NE(0u, record.startupFlags & STARTF_USESHOWWINDOW);
            EXPECT_EQ(SW_SHOWNORMAL, record.showWindow);
        }
        return arguments;
    }

    LauncherMachine machine_;
    ProgramInstall tunerdesk_{L"Tunerdesk.exe"};
};

using Starts = std::vector<std::wstring>;

} // namespace

TEST_F(TunerdeskTest, WithoutArgumentNothingAtAllNotEvenTheHandOff) {
    const auto tilehop = tunerdesk_.folder() / L"Tilehop.exe";
    ASSERT_TRUE(placeRecorder(tilehop));
    const auto peridot = machine_.installPeridot();
    run(L"");
    EXPECT_TRUE(recorderRecords(tilehop).empty());
    EXPECT_TRUE(settledRecorderRecords(peridot).empty());
    EXPECT_FALSE(std::filesystem::exists(tunerdesk_.folder() / L"log.txt"));
}

TEST_F(TunerdeskTest, EachOptionOpensItsViewInTheInstalledApplication) {
    struct Option {
        const wchar_t* option;
        const wchar_t* peridot;
        const wchar_t* opaline;
    };
    const Option options[] = {
        {L"/Guide", L"/show_full /show_epg", L"/navi1"},
        {L"/Navi", L"/show_full /show_schlist", L"/navi2"},
        {L"/Recorded", L"/show_full /show_reclist", L"/navi3"},
        {L"/Power", L"/show_full", L"/tv"}, // no guide window open
        {L"/tv", L"/show_full", L"/tv"},
    };
    enum class Installed { Peridot, Opaline, Both };
    for (const Installed installed : {Installed::Peridot, Installed::Opaline, Installed::Both}) {
        LauncherMachine::clean();
        const auto peridot =
            installed != Installed::Opaline ? machine_.installPeridot() : std::filesystem::path();
        const auto opaline =
            installed != Installed::Peridot ? machine_.installOpaline() : std::filesystem::path();
        for (const Option& option : options) {
            SCOPED_TRACE(testing::Message()
                         << "installed " << static_cast<int>(installed) << ", option "
                         << std::string(option.option, option.option + wcslen(option.option)));
            forget(peridot);
            forget(opaline);
            run(option.option);
            // The PC TV application wins whenever it is there.
            if (installed == Installed::Opaline) {
                EXPECT_EQ(Starts{option.opaline}, starts(opaline, 1));
                EXPECT_EQ(1u, tunerdesk_.count("Cinedeck Installed"));
            } else {
                EXPECT_EQ(Starts{option.peridot}, starts(peridot, 1));
                EXPECT_EQ(Starts{}, starts(opaline));
                EXPECT_EQ(1u, tunerdesk_.count("PCastHD2 Installed"));
                const std::wstring line =
                    L"Application name and option  is:PCastHD2.exe," + std::wstring(option.peridot);
                EXPECT_EQ(1u, tunerdesk_.count(std::string(line.begin(), line.end())));
            }
        }
    }
}

TEST_F(TunerdeskTest, AnyOtherTextRunsTheHandOffOnly) {
    const auto tilehop = tunerdesk_.folder() / L"Tilehop.exe";
    ASSERT_TRUE(placeRecorder(tilehop));
    const auto peridot = machine_.installPeridot();
    const auto opaline = machine_.installOpaline();
    for (const wchar_t* text : {L"/guide", L"/navi1", L"Guide"}) {
        SCOPED_TRACE(std::string(text, text + wcslen(text)));
        forget(tilehop);
        run(text);
        EXPECT_EQ(1u, recorderRecords(tilehop).size());
        // The hand-off is the last thing done: nothing is asked of the shell, so nothing can be
        // started later either.
        EXPECT_EQ("WaitForSingleObject return WAIT_OBJECT_0", tunerdesk_.messages("INF").back());
        EXPECT_EQ(Starts{}, starts(peridot));
        EXPECT_EQ(Starts{}, starts(opaline));
    }
}

// A known option with neither application installed: both lookups fail, each under its own
// label, and nothing is asked of the shell, although the shell could find both programs by
// their bare names (their App Paths entries stay).
TEST_F(TunerdeskTest, KnownOptionWithNeitherApplicationInstalledStartsNothing) {
    const auto peridot = machine_.installPeridot();
    const auto opaline = machine_.installOpaline();
    const auto empty = machine_.folder().path() / L"Empty";
    std::filesystem::create_directories(empty);
    struct Case {
        const char* what;
        bool registered; // install folders registered that hold no program
        const char* code;
    };
    const Case cases[] = {{"nothing registered", false, "0x80070002"},
                          {"folders without the programs", true, "0x80004005"}};
    for (const Case& c : cases) {
        reg::deleteTree(HKEY_LOCAL_MACHINE, launcher_names::kPeridotKey);
        reg::deleteTree(HKEY_LOCAL_MACHINE, launcher_names::kOpalineKey);
        if (c.registered) {
            reg::setString(HKEY_LOCAL_MACHINE, launcher_names::kPeridotKey, L"Dir",
                           empty.wstring() + L"\\");
            reg::setString(HKEY_LOCAL_MACHINE, launcher_names::kOpalineKey, L"InstallPath",
                           empty.wstring());
        }
        for (const wchar_t* option : {L"/Guide", L"/Navi", L"/Recorded", L"/Power", L"/tv"}) {
            SCOPED_TRACE(testing::Message()
                         << c.what << ", option " << std::string(option, option + wcslen(option)));
            run(option);
            EXPECT_EQ(Starts{}, starts(peridot));
            EXPECT_EQ(Starts{}, starts(opaline));
            EXPECT_EQ(0u, tunerdesk_.count("PCastHD2 Installed"));
            EXPECT_EQ(0u, tunerdesk_.count("Cinedeck Installed"));
            const auto messages = tunerdesk_.messages();
            EXPECT_TRUE(std::none_of(messages.begin(), messages.end(), [](const std::string& line) {
                return line.rfind("Application name and option", 0) == 0;
            }));
            // Each lookup ends with its failure, logged under the lookup's own label.
            std::vector<std::string> lookupErrors;
            for (const ProgramLogLine& line : tunerdesk_.log()) {
                if (line.level == "ERR" &&
                    (line.function == "getPeridotAppPath" ||
                     line.function == "getOpalineAppPath") &&
                    line.message.rfind("Error Code: ", 0) == 0) {
                    lookupErrors.push_back(line.function + ": " + line.message);
                }
            }
            const std::string failure = std::string("Error Code: ") + c.code;
            EXPECT_EQ((std::vector<std::string>{"getPeridotAppPath: " + failure,
                                                "getOpalineAppPath: " + failure}),
                      lookupErrors);
        }
    }
}

TEST_F(TunerdeskTest, ASecondArgumentIsIgnored) {
    const auto peridot = machine_.installPeridot();
    run(L"/Guide 0A1B");
    EXPECT_EQ(Starts{L"/show_full /show_epg"}, starts(peridot, 1));
}

TEST_F(TunerdeskTest, DirWithoutItsTrailingBackslashCountsAsNotInstalled) {
    const auto peridot = machine_.installPeridot(false);
    const auto opaline = machine_.installOpaline();
    run(L"/Recorded");
    EXPECT_EQ(Starts{L"/navi3"}, starts(opaline, 1));
    EXPECT_EQ(Starts{}, starts(peridot));
}

// Only the first argument counts, taken apart by the platform's rules for quotes; whatever the
// text, the hand-off runs first, and exit code 0 follows within the usual bounds.
TEST_F(TunerdeskTest, LongAndStrangeCommandLinesAreTakenByTheirFirstArgument) {
    const auto tilehop = tunerdesk_.folder() / L"Tilehop.exe";
    ASSERT_TRUE(placeRecorder(tilehop));
    const auto peridot = machine_.installPeridot();
    const std::wstring longText(32000, L'G');
    struct Case {
        const char* what;
        std::wstring arguments;
        bool guide;
    };
    const Case cases[] = {
        {"32,000 characters", longText, false},
        {"the option, then 32,000 characters", L"/Guide " + longText, true},
        {"quotes inside the option", L"\"/Gu\"ide", true},
        {"a quote that never closes", L"\"/Guide", true},
        {"the option and more in one quoted argument", L"\"/Guide 0A1B\"", false},
        {"letters beyond ASCII", L"/Guid\u00e9 \u4e2d\u6587", false},
        {"the option after letters beyond ASCII", L"\u00e9 /Guide", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget(tilehop);
        forget(peridot);
        run(c.arguments);
        EXPECT_EQ(1u, recorderRecords(tilehop).size());
        EXPECT_EQ(c.guide ? Starts{L"/show_full /show_epg"} : Starts{},
                  starts(peridot, c.guide ? 1 : 0));
        // The first line names the argument, cut to the line's 510 characters if need be.
        const auto messages = tunerdesk_.messages("INF");
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(0u, messages.front().rfind("argv is:", 0));
    }
}

// The application's file is where the registry says, but the shell cannot start it (it is no
// program): nothing is started, and Tunerdesk still ends at once with exit code 0.
TEST_F(TunerdeskTest, ApplicationThatCannotBeStarted) {
    const auto peridot = machine_.installPeridot();
    writeFile(peridot, "not a program");
    run(L"/tv");
    EXPECT_EQ(1u, tunerdesk_.count("PCastHD2 Installed"));
    EXPECT_EQ(Starts{}, starts(peridot));
}

// The install folders as other software left them: of another type, or longer than any path.
// A folder that names no program counts as not installed; the next application is tried.
TEST_F(TunerdeskTest, InstallFoldersOfAnyTypeOrLength) {
    const auto peridot = machine_.installPeridot();
    const auto opaline = machine_.installOpaline();
    const std::wstring dir = peridot.parent_path().wstring() + L"\\";
    const auto* dirBytes = reinterpret_cast<const std::uint8_t*>(dir.c_str());
    std::vector<std::uint8_t> multi(dirBytes, dirBytes + (dir.size() + 1) * sizeof(wchar_t));
    multi.insert(multi.end(), {'x', 0, 0, 0, 0, 0});
    const std::wstring longDir = dir + std::wstring(40000, L'd') + L"\\";
    const auto* longBytes = reinterpret_cast<const std::uint8_t*>(longDir.c_str());
    struct Case {
        const char* what;
        DWORD type;
        std::vector<std::uint8_t> data;
        bool peridotChosen;
    };
    const Case cases[] = {
        {"a number", REG_DWORD, {0x43, 0, 0x3A, 0}, false},
        {"40,000 characters", REG_SZ,
         std::vector<std::uint8_t>(longBytes, longBytes + (longDir.size() + 1) * sizeof(wchar_t)),
         false},
        {"no data", REG_SZ, {}, false},
        {"a multi-string whose first string is the folder", REG_MULTI_SZ, multi, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        forget(peridot);
        forget(opaline);
        reg::setBinary(HKEY_LOCAL_MACHINE, launcher_names::kPeridotKey, L"Dir", c.data, c.type);
        run(L"/Guide");
        EXPECT_EQ(c.peridotChosen ? Starts{L"/show_full /show_epg"} : Starts{},
                  starts(peridot, c.peridotChosen ? 1 : 0));
        EXPECT_EQ(c.peridotChosen ? Starts{} : Starts{L"/navi1"},
                  starts(opaline, c.peridotChosen ? 0 : 1));
    }
}

// The application is started as the file its lookup checked, by its full path: a program of
// the same name in Tunerdesk's current folder, or in a folder in front of PATH, never runs,
// although the shell finds either before the App Paths entry when given the bare name.
TEST_F(TunerdeskTest, TheCheckedFileIsStartedNeverOneOfTheSameNameElsewhere) {
    const wchar_t* const names[] = {L"PCastHD2.exe", L"Cinedeck.exe"};
    const Decoys::Place places[] = {Decoys::Place::currentFolder, Decoys::Place::pathFolder};
    for (const wchar_t* name : names) {
        LauncherMachine::clean();
        const bool peridotChecked = std::wstring(name) == L"PCastHD2.exe";
        const auto checked = peridotChecked ? machine_.installPeridot() : machine_.installOpaline();
        const Decoys decoys(name);
        for (const Decoys::Place place : places) {
            SCOPED_TRACE(testing::Message()
                         << std::filesystem::path(name).string() << ", decoy in the "
                         << (place == Decoys::Place::currentFolder ? "current folder" : "PATH"));
            decoys.keepOnly(place);
            forget(checked);
            tunerdesk_.clearLog();
            ChildProcess child = ChildProcess::start(tunerdesk_.program().wstring(), L"/Guide",
                                                     decoys.currentFolder().wstring());
            ASSERT_TRUE(child.started());
            EXPECT_EQ(std::optional<DWORD>(0), child.wait(30000));
            EXPECT_EQ(Starts{peridotChecked ? L"/show_full /show_epg" : L"/navi1"},
                      starts(checked, 1));
            EXPECT_EQ(0u, decoys.starts());
        }
    }
}

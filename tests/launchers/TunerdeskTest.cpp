// The shipped Tunerdesk.exe: each option against the applications installed, the hand-off it
// runs first (a recorder as Tilehop beside it), and the power option without a guide window.
#include "LauncherMachine.h"
#include "ProgramInstall.h"
#include "RecorderLog.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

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
    // `expected` (started through the shell, it may record after Tunerdesk has ended).
    static std::vector<std::wstring> starts(const std::filesystem::path& program,
                                            size_t expected = 0) {
        std::vector<std::wstring> arguments;
        if (!program.empty()) {
            for (const RecorderRecord& record : awaitRecorderRecords(program, expected)) {
                arguments.push_back(record.arguments);
            }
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
    EXPECT_TRUE(recorderRecords(peridot).empty());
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

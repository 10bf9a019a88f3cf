// tablecheck --learn beside a running Zapper, driven by the simulated remote control: both
// receive each press; a button with a line is explained, one without gets a draft line, which
// passes the checker and, loaded into Zapper, runs.
#include "HidSimControl.h"
#include "KeyboardRecorder.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <gtest/gtest.h>

#include <sstream>
#include <tuple>

using namespace testing_support;

namespace {

constexpr DWORD kTimeoutMs = 15000;
constexpr wchar_t kStopLine[] = L"Stop,B7,C,1,0,0,0,0,,0,200,53";

void remote(const std::wstring& steps) {
    EXPECT_EQ(0u, runProgram(binPath(L"remote.exe"), steps, kTimeoutMs).value_or(0xFFFF))
        << "remote";
}

void expectIn(const std::string& text, const std::string& part) {
    EXPECT_NE(std::string::npos, text.find(part)) << "missing: " << part << "\nin:\n" << text;
}

// Whether the output file shows `part` within the time-out.
bool shows(const std::wstring& output, const std::string& part) {
    return waitUntil([&] { return readFile(output).find(part) != std::string::npos; }, kTimeoutMs);
}

// The first line of the text that begins with `start`.
std::string lineStarting(const std::string& text, const std::string& start) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind(start, 0) == 0) {
            return line;
        }
    }
    return std::string();
}

class LearnButtons : public ::testing::Test {
protected:
    void SetUp() override {
        zapper_registry::reset();
        // Wine hands HID input only to a session whose foreground thread has a focus window:
        // the session's desktop stand-in provides one.
        ASSERT_TRUE(waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kTimeoutMs));
        install_.bridgeScript("");
    }
    void TearDown() override {
        if (zapper_.running()) {
            install_.stop(zapper_);
        }
        zapper_registry::reset();
    }

    void startZapper(const std::wstring& version, const std::vector<std::wstring>& lines) {
        zapper_registry::writeMaster(version, {{L"RemoteSetting", lines}});
        zapper_ = install_.start();
        ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));
    }

    ZapperInstall install_;
    ChildProcess zapper_;
    TempFolder folder_;
};

} // namespace

TEST_F(LearnButtons, ExplainsEachPressBesideZapperAndDraftsALineThatRunsOnceLoaded) {
    ASSERT_NO_FATAL_FAILURE(startZapper(L"1.0", {kStopLine}));
    KeyboardRecorder keyboard;
    ASSERT_TRUE(keyboard.installed());

    const std::wstring output = folder_.file(L"learned.txt");
    ChildProcess learn =
        ChildProcess::startWithOutput(binPath(L"tablecheck.exe"), L"--learn --count 2", output);
    ASSERT_TRUE(learn.started());
    ASSERT_TRUE(shows(output, "Listening")) << readFile(output);
    // The collections' reports reach the checker each in their own order: Guide is pressed
    // once the checker has told Stop's release.
    remote(L"click Stop");
    ASSERT_TRUE(shows(output, "release 000C:01:B7")) << readFile(output);
    remote(L"click Guide");
    ASSERT_EQ(0u, learn.wait(kTimeoutMs).value_or(99)) << readFile(output);
    const std::string text = readFile(output);

    // Stop: the event, then the line that runs; its release has nothing to do.
    expectIn(text, "press 000C:01:B7  (usage page 0xC, usage 0x1, button code 0xB7, on the "
                   "consumer controls)");
    expectIn(text, "Zapper runs RemoteSetting\\Line1\n        do     press S");
    expectIn(text, "release 000C:01:B7  (usage page 0xC, usage 0x1, button code 0xB7, on the "
                   "consumer controls)\nfrom the device VID_4B45&PID_5243\nrelease: nothing to do "
                   "(not a hold line)\n");
    EXPECT_EQ(std::string::npos, text.find("No line runs")) << text;
    // Zapper received the same press and ran the line.
    keyboard.waitForCount(2, kTimeoutMs);
    EXPECT_EQ("53v 53^", describe(keyboard.keys()));

    // Guide has no line: a draft line for it.
    expectIn(text, "press FFBC:88:8D");
    expectIn(text, "No line of this table has the button FFBC:88:8D.");
    const std::string draft = lineStarting(text, "Learned_");
    ASSERT_EQ("Learned_FFBC_88_8D,8D,FFBC,88,0,0,0,0,,0,200,7C", draft) << text;

    // Pasted into a table file, it passes the checker.
    const std::wstring table = folder_.file(L"table.txt");
    writeFile(table, "[RemoteSetting] = 1\nStop,B7,C,1,0,0,0,0,,0,200,53\n" + draft + "\n");
    EXPECT_EQ(0u, runProgram(binPath(L"tablecheck.exe"), L"--quiet \"" + table + L"\"", kTimeoutMs)
                      .value_or(99));

    // Loaded into Zapper (a newer master, copied at its next start), the button runs it.
    ASSERT_TRUE(install_.stop(zapper_));
    ASSERT_NO_FATAL_FAILURE(
        startZapper(L"1.1", {kStopLine, std::wstring(draft.begin(), draft.end())}));
    keyboard.clear();
    remote(L"click Guide");
    keyboard.waitForCount(2, kTimeoutMs);
    EXPECT_EQ("7Cv 7C^", describe(keyboard.keys()));
}

// Without Zapper the checker says so first and explains each press as what Zapper would run.
// A press report repeated with no release between is one press, with one draft line.
TEST_F(LearnButtons, WithoutZapperSaysWhatItWouldRunAndCountsARepeatOnce) {
    ASSERT_EQ(nullptr, ZapperInstall::mainWindow());
    const std::wstring table = folder_.file(L"table.txt");
    writeFile(table, "[RemoteSetting] = 1\nStop,B7,C,1,0,0,0,0,,0,200,53\n");
    const std::wstring output = folder_.file(L"learned.txt");
    ChildProcess learn = ChildProcess::startWithOutput(
        binPath(L"tablecheck.exe"), L"--learn --count 2 \"" + table + L"\"", output);
    ASSERT_TRUE(learn.started());
    ASSERT_TRUE(shows(output, "Listening")) << readFile(output);
    // Each step waits until the checker has told the report before it.
    remote(L"press Guide");
    ASSERT_TRUE(shows(output, "Learned_FFBC_88_8D")) << readFile(output);
    remote(L"press Guide");
    ASSERT_TRUE(shows(output, "repeat FFBC:88:8D")) << readFile(output);
    remote(L"release ffbc");
    ASSERT_TRUE(shows(output, "release FFBC:88:8D")) << readFile(output);
    remote(L"click Stop");
    ASSERT_EQ(0u, learn.wait(kTimeoutMs).value_or(99)) << readFile(output);
    const std::string text = readFile(output);

    const size_t notRunning = text.find("Zapper is not running");
    EXPECT_LT(notRunning, text.find("Listening")) << text;
    expectIn(text, "repeat FFBC:88:8D  (the same press again, with no release between: counted "
                   "once; Zapper would handle it as the press above)");
    expectIn(text, "RemoteSetting\\Line001  would run");
    expectIn(text, "Zapper would run RemoteSetting\\Line001\n        do     press S");
    EXPECT_EQ(std::string::npos, text.find("Zapper runs")) << text;
    EXPECT_EQ(text.find("Learned_FFBC_88_8D,"), text.rfind("Learned_FFBC_88_8D,")) << text;
}

namespace {

// tablecheck --explain BUTTON [TABLE], its exit code and what it printed.
std::pair<DWORD, std::string> explain(const TempFolder& folder, const std::wstring& arguments) {
    const std::wstring output = folder.file(L"explained.txt");
    ChildProcess program = ChildProcess::startWithOutput(binPath(L"tablecheck.exe"),
                                                         L"--explain " + arguments, output);
    const DWORD code = program.wait(kTimeoutMs).value_or(99);
    return {code, readFile(output)};
}

constexpr wchar_t kUserCopySet[] = L"SOFTWARE\\KESTREL\\Zapper\\RemoteSetting";

} // namespace

// The user's copy beside a running Zapper, which reads it once, at its start: the copy that
// Zapper's first start made is what it runs; an edit since is told as such, with what the running
// Zapper still runs (and does run) and what its next start runs.
TEST_F(LearnButtons, AnEditOfTheCopySinceZapperStartedIsToldAsSuch) {
    ASSERT_NO_FATAL_FAILURE(startZapper(L"1.0", {kStopLine}));
    auto [code, text] = explain(folder_, L"Stop");
    EXPECT_EQ(0u, code) << text;
    expectIn(text, "Zapper runs RemoteSetting\\Line1\n        do     press S");
    EXPECT_EQ(std::string::npos, text.find("changed since")) << text;

    // The line edited, then taken out of the copy: the running Zapper still presses S.
    reg::setString(HKEY_CURRENT_USER, kUserCopySet, L"Line1", L"Stop,B7,C,1,0,0,0,0,,0,200,54");
    std::tie(code, text) = explain(folder_, L"Stop");
    EXPECT_EQ(0u, code) << text;
    expectIn(text, "changed since Zapper started: this copy was changed after the running Zapper "
                   "loaded it");
    expectIn(text, "The running Zapper still runs RemoteSetting\\Line1 for this button, as it "
                   "loaded it:\n    Stop,B7,C,1,0,0,0,0,,0,200,53\n        do     press S\n");
    expectIn(text, "From its next start Zapper would run RemoteSetting\\Line1\n        do     "
                   "press T");

    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kUserCopySet, L"Line1"));
    std::tie(code, text) = explain(folder_, L"000C:01:B7");
    expectIn(text, "The running Zapper still runs RemoteSetting\\Line1 for this button");
    expectIn(text, "No line of this table has the button 000C:01:B7.");
    KeyboardRecorder keyboard;
    ASSERT_TRUE(keyboard.installed());
    remote(L"click Stop");
    keyboard.waitForCount(2, kTimeoutMs);
    EXPECT_EQ("53v 53^", describe(keyboard.keys())) << "the running Zapper still runs the line";

    // Its next start, with the master not newer, loads the copy as it is: no change any more.
    ASSERT_TRUE(install_.stop(zapper_));
    reg::setString(HKEY_CURRENT_USER, kUserCopySet, L"Line1", L"Stop,B7,C,1,0,0,0,0,,0,200,54");
    zapper_ = install_.start();
    ASSERT_NE(nullptr, ZapperInstall::waitUntilReady(30000));
    std::tie(code, text) = explain(folder_, L"Stop");
    expectIn(text, "Zapper runs RemoteSetting\\Line1\n        do     press T");
    EXPECT_EQ(std::string::npos, text.find("changed since")) << text;

    // A newer master, which Zapper's next start copies over the copy: that refresh is no change.
    ASSERT_TRUE(install_.stop(zapper_));
    ASSERT_NO_FATAL_FAILURE(startZapper(L"1.1", {L"Stop,B7,C,1,0,0,0,0,,0,200,55"}));
    std::tie(code, text) = explain(folder_, L"Stop");
    expectIn(text, "Zapper runs RemoteSetting\\Line1\n        do     press U");
    EXPECT_EQ(std::string::npos, text.find("changed since")) << text;
}

// A line that runs but starts nothing, through the run command's and Tunerdesk's own lookups on
// this machine: a program not registered under App Paths, and Tunerdesk (beside the checker,
// as beside Zapper) without either of its applications.
TEST_F(LearnButtons, ALineThatStartsNothingIsToldWhy) {
    const std::wstring appPaths =
        L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\KestrelMusicDeck.exe";
    reg::deleteTree(HKEY_LOCAL_MACHINE, appPaths);
    reg::deleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\BUFFALO INC.\\PCastTV4");
    reg::deleteTree(HKEY_LOCAL_MACHINE, L"SOFTWARE\\KESTREL\\AVApplication\\Application");
    const std::wstring table = folder_.file(L"table.txt");
    writeFile(table, "[RemoteSetting] = 1\n"
                     "Music,B7,C,1,0,0,0,0,,0,100,KestrelMusicDeck.exe\n"
                     "Guide,8D,FFBC,88,0,0,0,0,,0,100,Tunerdesk.exe /Guide\n");
    auto [code, text] = explain(folder_, L"Music \"" + table + L"\"");
    EXPECT_EQ(0u, code) << text;
    expectIn(text, "RemoteSetting\\Line001  would run, but starts nothing: KestrelMusicDeck.exe is "
                   "not registered under App Paths\n");
    std::tie(code, text) = explain(folder_, L"Guide \"" + table + L"\"");
    expectIn(text, "RemoteSetting\\Line002  would run, but starts nothing: Tunerdesk.exe starts, "
                   "but finds neither PCastHD2.exe (no \"Dir\" under HKLM\\SOFTWARE\\BUFFALO "
                   "INC.\\PCastTV4) nor Cinedeck.exe (no \"InstallPath\" under "
                   "HKLM\\SOFTWARE\\KESTREL\\AVApplication\\Application)\n");

    reg::setString(HKEY_LOCAL_MACHINE, appPaths, L"", L"C:\\Music\\KestrelMusicDeck.exe");
    std::tie(code, text) = explain(folder_, L"Music \"" + table + L"\"");
    reg::deleteTree(HKEY_LOCAL_MACHINE, appPaths);
    EXPECT_EQ(std::string::npos, text.find("starts nothing")) << text;
    expectIn(text, "        starts KestrelMusicDeck.exe, as App Paths registers it\n");
}

// Each press is told with the device that sent it, and lines tied to a device are judged by
// it: Start from the remote runs the line tied to the remote; Play from the remote skips the
// line tied to another device for the general one.
TEST_F(LearnButtons, NamesEachPresssDeviceAndJudgesDeviceLinesByIt) {
    const std::wstring table = folder_.file(L"table.txt");
    writeFile(table, "[RemoteSetting] = 1\n"
                     "StartRemote,0D,FFBC,88,0,0,1000,0,VID_4B45&PID_5243,0,200,5B\n"
                     "Start,0D,FFBC,88,0,0,0,0,,0,200,0D\n"
                     "ReceiverPlay,B0,C,1,0,0,1000,0,VID_045E&PID_006D,0,200,41\n"
                     "Play,B0,C,1,0,0,0,0,,0,200,42\n");
    const std::wstring output = folder_.file(L"learned.txt");
    ChildProcess learn = ChildProcess::startWithOutput(
        binPath(L"tablecheck.exe"), L"--learn --count 2 \"" + table + L"\"", output);
    ASSERT_TRUE(learn.started());
    ASSERT_TRUE(shows(output, "Listening")) << readFile(output);
    remote(L"click Start");
    ASSERT_TRUE(shows(output, "release FFBC:88:0D")) << readFile(output);
    remote(L"click Play");
    ASSERT_EQ(0u, learn.wait(kTimeoutMs).value_or(99)) << readFile(output);
    const std::string text = readFile(output);

    expectIn(text, "press FFBC:88:0D  (usage page 0xFFBC, usage 0x88, button code 0xD, on the "
                   "Media Center buttons)\nfrom the device VID_4B45&PID_5243\n");
    expectIn(text, "saw    the button came from the device VID_4B45&PID_5243\n");
    expectIn(text, "Zapper would run RemoteSetting\\Line001\n        do     press Win");
    expectIn(text, "press 000C:01:B0  (usage page 0xC, usage 0x1, button code 0xB0, on the "
                   "consumer controls)\nfrom the device VID_4B45&PID_5243\n");
    expectIn(text, "Zapper would run RemoteSetting\\Line004\n        do     press B");
    EXPECT_EQ(std::string::npos, text.find("known only when it is pressed")) << text;
}

// The machine's policy MachineTableOnly: Zapper loads the master, not the user's copy, and so
// do --explain, --learn and the check of the table Zapper loads, each saying that the policy
// decides. A change of the master after Zapper's start is told as such; a named master gets the
// note only.
TEST_F(LearnButtons, UnderTheMachinePolicyTheMasterIsWhatZapperLoads) {
    // The user's copy, of the master's version, presses U; the master S.
    reg::setString(HKEY_CURRENT_USER, kZapperMachineRoot, L"CurrentVersion", L"1.0");
    reg::setDword(HKEY_CURRENT_USER, kZapperMachineRoot, L"RemoteSetting", 1);
    reg::setString(HKEY_CURRENT_USER, kUserCopySet, L"Line1", L"Stop,B7,C,1,0,0,0,0,,0,200,55");
    reg::setDword(HKEY_LOCAL_MACHINE, std::wstring(kZapperPolicyRoot) + L"\\Zapper",
                  L"MachineTableOnly", 1, KEY_WOW64_64KEY);
    ASSERT_NO_FATAL_FAILURE(startZapper(L"1.0", {kStopLine}));
    const std::string policy = "The machine's policy MachineTableOnly "
                               "(HKLM\\SOFTWARE\\Policies\\KESTREL\\Zapper)";

    auto [code, text] = explain(folder_, L"Stop");
    EXPECT_EQ(0u, code) << text;
    expectIn(text, "in Machine master HKLM\\SOFTWARE\\KESTREL\\Zapper, as Zapper loads it\n  " +
                       policy + " decides: Zapper loads this master, not the user's copy");
    expectIn(text, "Zapper runs RemoteSetting\\Line1\n        do     press S");
    EXPECT_EQ(std::string::npos, text.find("press U")) << text;
    EXPECT_EQ(std::string::npos, text.find("changed since")) << text;
    // Listening, the same: the press runs the master's line, in Zapper as in the explanation.
    KeyboardRecorder keyboard;
    ASSERT_TRUE(keyboard.installed());
    const std::wstring learned = folder_.file(L"learned.txt");
    ChildProcess learn =
        ChildProcess::startWithOutput(binPath(L"tablecheck.exe"), L"--learn --count 1", learned);
    ASSERT_TRUE(shows(learned, "Listening")) << readFile(learned);
    remote(L"click Stop");
    EXPECT_EQ(0u, learn.wait(kTimeoutMs).value_or(99)) << readFile(learned);
    const std::string heard = readFile(learned);
    expectIn(heard, "Machine master HKLM\\SOFTWARE\\KESTREL\\Zapper, as Zapper loads it\n  " +
                        policy + " decides");
    expectIn(heard, "Zapper runs RemoteSetting\\Line1\n        do     press S");
    keyboard.waitForCount(2, kTimeoutMs);
    EXPECT_EQ("53v 53^", describe(keyboard.keys())) << "Zapper runs the master's line";

    // The check of the table Zapper loads lists the master.
    const std::wstring output = folder_.file(L"checked.txt");
    ChildProcess check =
        ChildProcess::startWithOutput(binPath(L"tablecheck.exe"), L"--user", output);
    EXPECT_EQ(0u, check.wait(kTimeoutMs).value_or(99)) << readFile(output);
    const std::string listing = readFile(output);
    expectIn(listing, "Machine master HKLM\\SOFTWARE\\KESTREL\\Zapper, as Zapper loads it\n");
    expectIn(listing, "Stop,B7,C,1,0,0,0,0,,0,200,53");
    EXPECT_EQ(std::string::npos, listing.find("Stop,B7,C,1,0,0,0,0,,0,200,55")) << listing;

    // The master changed after Zapper's start: its next start runs the change.
    reg::setString(HKEY_LOCAL_MACHINE, std::wstring(kZapperMachineRoot) + L"\\RemoteSetting",
                   L"Line1", L"Stop,B7,C,1,0,0,0,0,,0,200,54");
    std::tie(code, text) = explain(folder_, L"Stop");
    expectIn(text, "changed since Zapper started:");
    expectIn(text, "From its next start Zapper would run RemoteSetting\\Line1\n        do     "
                   "press T");

    // The master named: judged as before, with the note.
    std::tie(code, text) = explain(folder_, L"Stop --machine");
    expectIn(text, "in Machine master HKLM\\SOFTWARE\\KESTREL\\Zapper, as a user's first start "
                   "copies it\n  " +
                       policy + " is set");
}

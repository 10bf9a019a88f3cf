// The explanation's verdicts that depend on the machine beyond the conditions, in process: what
// a run command and the launchers start (the machine's programs as the test gives them), a
// user's copy against the running Zapper and the master, a set that can never be active, and a
// name that is no line's.
#include "Explain.h"
#include "Findings.h"
#include "UserCopy.h"

#include "FakeMachine.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tablecheck;

namespace {

constexpr ButtonId kGuide{0xFFBC, 0x0088, 0x008D};

Key table(const std::wstring& text, const std::wstring& version = L"") {
    Key root = cleanTable(text);
    root.name = L"SOFTWARE\\KESTREL\\Zapper";
    root.where = L"HKCU\\SOFTWARE\\KESTREL\\Zapper";
    if (!version.empty()) {
        root.values.insert(root.values.begin(), stringValue(L"CurrentVersion", version, L"v"));
    }
    return root;
}

} // namespace

// The line that runs, with what its run command starts on this machine: when that is nothing,
// the verdict says "runs, but starts nothing" and why, in the words of the lookups that decide.
TEST(ExplainStarts, ALineThatRunsButStartsNothingSaysWhy) {
    const LauncherApps noApps = [] {
        LauncherApps apps;
        apps.peridot = {static_cast<HRESULT>(0x80070002), L""};
        apps.opaline = {E_FAIL, L"C:\\AV\\Cinedeck.exe"};
        apps.arcSoftTV = {static_cast<HRESULT>(0x80070002), L""};
        apps.smiLauncher = {E_FAIL, L"C:\\SMI\\SMILauncher.exe"};
        return apps;
    }();
    struct Case {
        const char* what;
        std::wstring records; // after "Guide,8D,FFBC,88,"
        std::set<std::wstring> notInstalled;
        std::set<std::wstring> missingFiles;
        bool noApplications;
        std::wstring why; // empty: it starts something
        std::set<std::wstring> noFullPath = {};
    };
    const Case cases[] = {
        {"a program not registered",
         L"0,0,0,0,,0,100,MusicDeck.exe",
         {L"MusicDeck.exe"},
         {},
         false,
         L"MusicDeck.exe is not registered under App Paths"},
        {"none of two programs",
         L"0,0,0,0,,0,100,\"YouCam.exe,Camera.exe /x\"",
         {L"YouCam.exe", L"Camera.exe"},
         {},
         false,
         L"none of its programs is installed: YouCam.exe is not registered under App Paths; "
         L"Camera.exe is not registered under App Paths"},
        {"the DVD player",
         L"0,0,0,0,,0,100,WinDVD.exe",
         {L"WinDVD.exe"},
         {},
         false,
         L"WinDVD.exe has none of the keys HKLM\\SOFTWARE\\Corel\\DVD10 to DVD15 and is not "
         L"registered under App Paths"},
        {"the power-saving utility",
         L"0,0,0,0,,0,100,Verdant.exe",
         {L"Verdant.exe"},
         {},
         false,
         L"Verdant.exe has no key HKLM\\SOFTWARE\\Kestrel\\verdant Utility (64-bit view) and is "
         L"not registered under App Paths"},
        {"Tunerdesk missing from Zapper's folder",
         L"0,0,0,0,,0,100,Tunerdesk.exe /Guide",
         {},
         {L"C:\\Zapper\\Tunerdesk.exe"},
         false,
         L"Tunerdesk.exe is not in Zapper's folder (C:\\Zapper\\Tunerdesk.exe does not exist)"},
        {"the rest of the line after a failed start",
         L"0,0,0,0,,0,100,MusicDeck.exe,0,0,0,0,,0,200,41",
         {L"MusicDeck.exe"},
         {},
         false,
         L"MusicDeck.exe is not registered under App Paths; the rest of the line does not run"},
        {"Tunerdesk without its applications",
         L"0,0,0,0,,0,100,Tunerdesk.exe /Guide",
         {},
         {},
         true,
         L"Tunerdesk.exe starts, but finds neither PCastHD2.exe (no \"Dir\" under "
         L"HKLM\\SOFTWARE\\BUFFALO INC.\\PCastTV4) nor Cinedeck.exe (C:\\AV\\Cinedeck.exe does "
         L"not exist)"},
        {"Startpad without its applications",
         L"0,0,0,0,,0,100,Startpad.exe",
         {},
         {},
         true,
         L"Startpad.exe starts, but finds none of ArcSoft TV (no \"AppName\" under "
         L"HKLM\\SOFTWARE\\ArcSoft\\ArcSoft TV\\5.0), SMILauncher (C:\\SMI\\SMILauncher.exe does "
         L"not exist) and Windows Media Player (Wmplayer.exe is not registered under App Paths by "
         L"its full path)"},
        {"Tunerdesk with an option it does not know",
         L"0,0,0,0,,0,100,Tunerdesk.exe /guide",
         {},
         {},
         false,
         L"Tunerdesk.exe starts, but knows no option \"/guide\""},
        {"a program registered without its full path",
         L"0,0,0,0,,0,100,MusicDeck.exe",
         {},
         {},
         false,
         L"the App Paths entry of MusicDeck.exe names no program by its full path, and Zapper "
         L"starts a program only by the full path it checked",
         {L"MusicDeck.exe"}},
        {"a program registered", L"0,0,0,0,,0,100,MusicDeck.exe", {}, {}, false, L""},
        {"Tunerdesk with the PC TV application",
         L"0,0,0,0,,0,100,Tunerdesk.exe /Guide",
         {},
         {},
         false,
         L""},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        machine.notInstalled = test.notInstalled;
        machine.missingFiles = test.missingFiles;
        machine.noFullPath = test.noFullPath;
        if (test.noApplications) {
            machine.apps = noApps;
        }
        const Explanation explained =
            explainButton(table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88," + test.records + L"\n"),
                          Source::file, kGuide, false, machine);
        ASSERT_EQ(ButtonOutcome::lineRuns, explained.outcome);
        ASSERT_EQ(1u, explained.lines.size());
        EXPECT_EQ(!test.why.empty(), explained.lines[0].startsNothing());
        const std::wstring text = explanationText(explained);
        if (test.why.empty()) {
            EXPECT_EQ(std::wstring::npos, text.find(L"starts nothing"))
                << testing::PrintToString(text);
        } else {
            expectIn(text,
                     L"RemoteSetting\\Line001  runs, but starts nothing: " + test.why + L"\n");
            expectIn(text, L"Zapper runs RemoteSetting\\Line001, but starts nothing: " + test.why +
                               L"\n");
        }
    }
}

// What a run command starts, where it starts something.
TEST(ExplainStarts, WhatTheLauncherStartsIsSaid) {
    struct Case {
        const char* what;
        std::wstring program;
        std::wstring region;
        bool guideOpen;
        std::wstring starts;
    };
    const Case cases[] = {
        {"Tunerdesk", L"Tunerdesk.exe /Guide", L"", false,
         L"starts Tunerdesk.exe (C:\\Zapper\\Tunerdesk.exe), which starts PCastHD2.exe"},
        {"Tunerdesk's power toggle with the guide open", L"Tunerdesk.exe /Power", L"", true,
         L"starts Tunerdesk.exe (C:\\Zapper\\Tunerdesk.exe), which closes the programme guide "
         L"and puts the machine to sleep"},
        {"Startpad in region J", L"Startpad.exe", L"J", false,
         L"starts Startpad.exe (C:\\Zapper\\Startpad.exe), which presses the Windows key (region "
         L"\"J\")"},
        {"Startpad elsewhere", L"Startpad.exe", L"E", false,
         L"starts Startpad.exe (C:\\Zapper\\Startpad.exe), which starts C:\\ArcSoft\\TV.exe"},
        {"a program of App Paths", L"MusicDeck.exe", L"", false,
         L"starts MusicDeck.exe, as App Paths registers it"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        machine.apps.region = test.region;
        machine.apps.guideOpen = test.guideOpen;
        const Explanation explained =
            explainButton(table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,100,\"" +
                                test.program + L"\"\n"),
                          Source::file, kGuide, false, machine);
        expectIn(explanationText(explained), L"\n        " + test.starts + L"\n");
    }
}

// A user's copy against the running Zapper, which read the table once, at its start. Zapper's
// own copy of the master at that start is no change; an edit since is, and the verdict says what
// the running Zapper still runs and what runs from its next start.
TEST(ExplainUserCopy, AgainstTheRunningZapperAndTheMaster) {
    const std::wstring guide = L"Guide,8D,FFBC,88,0,0,0,0,,0,200,47\n";
    const Key master = table(L"[RemoteSetting] = 1\n" + guide, L"2.0");
    // Zapper's first start copied the master: the copy is the master.
    const Key copied = copiedOver(Key{master.name, master.where, 0, {}, {}}, master);
    Key edited = copied; // the Guide line changed to another key after the start
    edited.subkeys[0].values[0] =
        stringValue(L"Line001", L"Guide,8D,FFBC,88,0,0,0,0,,0,200,48", L"HKCU\\...\\Line001");
    Key added = copied; // a set of the user's own switched on after the start
    added.values.push_back(numberValue(L"MySetting", 1, L"m"));
    Key mine;
    mine.name = L"MySetting";
    mine.where = L"m";
    mine.values.push_back(stringValue(L"Line001", L"Mine,8D,FFBC,88,0,0,0,0,,0,200,48", L"m1"));
    added.subkeys.push_back(mine);
    Key removed = copied; // the Guide line taken out after the start
    removed.subkeys[0].values.clear();
    // A copy with a set of the user's own before the start, and its line edited since.
    Key own = copied;
    own.values.insert(own.values.begin(), numberValue(L"MySetting", 1, L"m"));
    own.subkeys.insert(own.subkeys.begin(), mine);
    Key ownEdited = own;
    ownEdited.subkeys[0].values[0] =
        stringValue(L"Line001", L"Mine,8D,FFBC,88,0,0,0,0,,0,200,49", L"m1");

    struct Case {
        const char* what;
        const Key* copy;
        bool running;
        const Key* loaded; // the table the running Zapper loaded
        ZapperView view;
        std::vector<std::wstring> said;
    };
    const Case cases[] = {
        {"the copy Zapper made at its start",
         &copied,
         true,
         &copied,
         ZapperView::running,
         {L"Zapper runs RemoteSetting\\Line001\n"}},
        {"a line edited since",
         &edited,
         true,
         &copied,
         ZapperView::changedSinceStart,
         {L"changed since Zapper started: this copy was changed after the running Zapper "
          L"loaded it",
          L"The running Zapper still runs RemoteSetting\\Line001 for this button, as it loaded "
          L"it:\n    Guide,8D,FFBC,88,0,0,0,0,,0,200,47\n        do     press G\n",
          L"The change takes effect at Zapper's next start",
          L"  RemoteSetting\\Line001  would run from Zapper's next start\n",
          L"From its next start Zapper would run RemoteSetting\\Line001\n        do     press "
          L"H\n"}},
        {"a set of the user's own switched on since",
         &added,
         true,
         &copied,
         ZapperView::changedSinceStart,
         {L"The running Zapper still runs RemoteSetting\\Line001 for this button",
          L"  RemoteSetting\\Line001  would run from Zapper's next start\n",
          L"MySetting\\Line001  skipped: an earlier line would run first"}},
        {"a line taken out since",
         &removed,
         true,
         &copied,
         ZapperView::changedSinceStart,
         {L"The running Zapper still runs RemoteSetting\\Line001 for this button",
          L"No line of this table has the button FFBC:88:8D."}},
        {"a line of the user's own edited since",
         &ownEdited,
         true,
         &own,
         ZapperView::changedSinceStart,
         {L"The running Zapper still runs the lines it loaded then, which the checker cannot see",
          L"  MySetting\\Line001  would run from Zapper's next start\n"}},
        {"no Zapper running",
         &edited,
         false,
         nullptr,
         ZapperView::notRunning,
         {L"Zapper would run RemoteSetting\\Line001\n        do     press H\n"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        machine.masterTable = master;
        machine.zapper.running = test.running;
        machine.zapper.loadedDigest = test.loaded ? loadedDigest(*test.loaded) : 0;
        const Explanation explained =
            explainButton(*test.copy, Source::user, kGuide, false, machine);
        EXPECT_EQ(test.view, explained.zapper);
        const std::wstring text = explanationText(explained);
        for (const std::wstring& part : test.said) {
            expectIn(text, part);
        }
        EXPECT_EQ(test.view == ZapperView::changedSinceStart,
                  text.find(L"changed since Zapper started:") == 0)
            << testing::PrintToString(text);
    }
}

// A newer master is copied over the copy at Zapper's next start: without a running Zapper, the
// explanation is of the copy that start leaves, and says so.
TEST(ExplainUserCopy, ANewerMasterIsWhatTheNextStartLoads) {
    const Key copy = table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,200,47\n", L"1.0");
    FakeMachine machine;
    machine.masterTable = table(
        L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,100,Tunerdesk.exe /Guide\n", L"2.0");
    machine.zapper.running = false;
    const std::wstring text =
        explanationText(explainButton(copy, Source::user, kGuide, false, machine));
    expectIn(text, L"Zapper's next start copies the master (version 2.0) over this copy first: "
                   L"this is the copy that start loads.\n");
    expectIn(text, L"Zapper would run RemoteSetting\\Line001\n        do     run Tunerdesk.exe");

    // With a running Zapper that loaded this copy, what it runs now, and the note.
    machine.zapper.running = true;
    machine.zapper.loadedDigest = loadedDigest(copy);
    const std::wstring running =
        explanationText(explainButton(copy, Source::user, kGuide, false, machine));
    expectIn(running, L"; until then Zapper runs this copy as it is.\n");
    expectIn(running, L"Zapper runs RemoteSetting\\Line001\n        do     press G");
}

// Under the machine's policy the master is the table Zapper loads: it is weighed against the
// running Zapper as a user's copy is, a Zapper that loaded the master as it is runs it now, and
// no start copies the master over the user's copy, however old that is. A Zapper started before
// the policy loaded the user's copy, which the explanation then names.
TEST(ExplainUnderPolicy, TheMasterIsWeighedAgainstTheRunningZapper) {
    Key master = table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,200,47\n", L"2.0");
    master.where = L"HKLM\\SOFTWARE\\KESTREL\\Zapper";
    const Key changed = table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,200,48\n", L"2.0");
    const Key copy = table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,200,55\n", L"1.0");
    struct Case {
        const char* what;
        const Key* loaded; // the table the running Zapper loaded; null: none runs
        ZapperView view;
        std::vector<std::wstring> said;
    };
    const Case cases[] = {
        {"the master Zapper loaded",
         &master,
         ZapperView::running,
         {L"  RemoteSetting\\Line001  runs\n",
          L"Zapper runs RemoteSetting\\Line001\n        do     "
          L"press G\n"}},
        {"a Zapper started before the policy",
         &copy,
         ZapperView::changedSinceStart,
         {L"changed since Zapper started: the running Zapper loaded its table before this "
          L"master was changed, or before the machine's policy was set",
          L"The running Zapper started before the policy and loaded the user's copy; it still "
          L"runs RemoteSetting\\Line001 for this button, as it loaded it:\n    "
          L"Guide,8D,FFBC,88,0,0,0,0,,0,200,55\n        do     press U\n",
          L"what follows is what that start runs: this master, as the policy decides.\n",
          L"From its next start Zapper would run RemoteSetting\\Line001\n        do     press "
          L"G\n"}},
        {"the master changed since",
         &changed,
         ZapperView::changedSinceStart,
         {L"The running Zapper still runs the lines it loaded then, which the checker cannot see",
          L"From its next start Zapper would run RemoteSetting\\Line001\n        do     press "
          L"G\n"}},
        {"no Zapper running",
         nullptr,
         ZapperView::notRunning,
         {L"Zapper would run RemoteSetting\\Line001\n        do     press G\n"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.what);
        FakeMachine machine;
        machine.masterTable = master;
        machine.copyTable = copy;
        machine.zapper.running = test.loaded != nullptr;
        machine.zapper.loadedDigest = test.loaded ? loadedDigest(*test.loaded) : 0;
        const Explanation explained =
            explainButton(master, Source::machineUnderPolicy, kGuide, false, machine);
        EXPECT_EQ(test.view, explained.zapper);
        EXPECT_TRUE(explained.policyDecides);
        EXPECT_FALSE(explained.nextStartCopiesMaster);
        const std::wstring text = explanationText(explained);
        for (const std::wstring& part : test.said) {
            expectIn(text, part);
        }
        EXPECT_EQ(std::wstring::npos, text.find(L"copies the master"))
            << testing::PrintToString(text);
        EXPECT_EQ(std::wstring::npos, text.find(L"this copy")) << testing::PrintToString(text);
    }
}

// A set switched on whose name lacks "Setting" is never active: the explanation says so, not
// that the set is off, and that no button does anything.
TEST(ExplainSets, ASetThatCanNeverBeActiveIsSaidSo) {
    FakeMachine machine;
    const Explanation explained =
        explainButton(table(L"[RemoteButtons] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,200,47\n"),
                      Source::file, kGuide, false, machine);
    EXPECT_EQ(ButtonOutcome::noLineRuns, explained.outcome);
    ASSERT_EQ(1u, explained.lines.size());
    EXPECT_EQ(LineOutcome::setNeverActive, explained.lines[0].outcome);
    const std::wstring text = explanationText(explained);
    expectIn(text, L"RemoteButtons\\Line001  skipped: its set RemoteButtons can never be active: "
                   L"a set is active only when its name contains \"Setting\"\n");
    expectIn(text, L"No set of this table is active, so no button does anything.\n");
    EXPECT_EQ(std::wstring::npos, text.find(L"is off")) << testing::PrintToString(text);
}

// A name that is no line's: the closest line name, when one is a few letters away.
TEST(ExplainNames, TheClosestLineNameIsSuggested) {
    const Key root = table(L"[RemoteSetting] = 1\nGuide,8D,FFBC,88,0,0,0,0,,0,200,47\n"
                           L"LiveTV,25,FFBC,88,0,0,0,0,,0,200,48\n"
                           L"Record,B2,C,1,0,0,0,0,,0,200,49\n");
    struct Case {
        const wchar_t* asked;
        const wchar_t* suggested;
    };
    const Case cases[] = {{L"Guid", L"Guide"},    {L"guidee", L"Guide"}, {L"LiveTv2", L"LiveTV"},
                          {L"Recrod", L"Record"}, {L"Rewind", L""},      {L"X", L""}};
    for (const Case& test : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(test.asked)));
        EXPECT_EQ(test.suggested, closestLineName(root, test.asked));
    }
}

// What the run commands of the line that runs start on this machine: the run command's own
// install test for each of its programs, in order, and for the suite's launchers what they in
// turn start, with the launchers' own lookups. The explanation decides and words its "runs, but
// starts nothing" from these facts.
#pragma once

#include "LineCheck.h"
#include "ProgramLookup.h"

#include <string>
#include <vector>

namespace tablecheck {

class MachineFacts;

// One application a launcher looks up: S_OK when it is there (at `path`), E_FAIL when its
// registry names a file that is not there (`path`), another code when its registry entry is
// missing.
struct AppLookup {
    HRESULT result = E_FAIL;
    std::wstring path;
};

// What the launchers find on this machine, each with its own lookup.
struct LauncherApps {
    // Startpad: the region, Windows Media Center, then the applications in its order.
    std::wstring region;
    bool mediaCenter = false;
    AppLookup arcSoftTV;
    AppLookup smiLauncher;
    bool mediaPlayer = false;
    // Tunerdesk: the PC TV application, the AV application, and whether the PC TV
    // application's programme guide is open.
    AppLookup peridot;
    AppLookup opaline;
    bool guideOpen = false;
};

// What Zapper's run command does with its programs.
enum class StartVerdict {
    starts,            // it starts the program it found
    unreadable,        // CMDPARAM holds no program it can read
    noneInstalled,     // none of its programs passes the install test
    instantTVInactive, // the search that adds the Rozuroz IV service id, while it is not active
    notInZapperFolder, // Startpad.exe or Tunerdesk.exe passes the test, but is not there
    noFullPath,        // its App Paths entry names no program by its full path
};

// What a launcher started by the run command does.
enum class LauncherVerdict {
    none,                 // the program is not one of the suite's launchers
    startsApplication,    // it starts `application`
    pressesWindowsKey,    // Startpad in the regions J and N without Windows Media Center
    leavesToMediaCenter,  // Startpad with Windows Media Center: it does nothing
    closesGuideAndSleeps, // Tunerdesk's /Power with the programme guide open
    findsNothing,         // it finds none of its applications
    unknownOption,        // Tunerdesk with an option it does not know
};

struct ProgramCheck {
    RunAlternative alternative;
    ProgramFound found;
};

struct RunCheck {
    size_t record = 0;
    StartVerdict verdict = StartVerdict::starts;
    std::vector<ProgramCheck> tried; // the programs tried, in order, up to the one found
    LauncherVerdict launcher = LauncherVerdict::none;
    std::wstring application; // what the launcher starts
    LauncherApps apps;        // what the launcher found, for the words

    // Whether nothing is started: the run command fails, or its launcher starts nothing.
    bool startsNothing() const;
    // Whether Zapper's run command fails, so that the rest of the line does not run.
    bool failsInZapper() const { return verdict != StartVerdict::starts; }
};

// The run commands of a kept line, record by record.
std::vector<RunCheck> checkRuns(const LineFacts& facts, MachineFacts& machine);

// Why nothing is started: "MusicDeck.exe is not registered under App Paths".
std::wstring whyNothingStarts(const RunCheck& run);
// What is started: "Tunerdesk.exe (C:\Zapper\Tunerdesk.exe), which starts PCastHD2.exe".
std::wstring whatStarts(const RunCheck& run);

} // namespace tablecheck

/*
 * Works out what each run command of a kept line starts on this machine. checkRuns takes the
 * records whose command classes carry the run bit and passes each one to checkRun. checkRun tries
 * the record's readable programs in order until one passes the install test. When the program
 * found sits beside Zapper, checkRun goes on into checkTunerdesk or checkStartpad to see what that
 * launcher starts in turn. The resulting RunCheck is worded by whyNothingStarts or whatStarts, and
 * both read tried.back() as the program found or the last one tried.
 */
#include "RunCheck.h"

#include "BridgeCall.h"
#include "CheckText.h"
#include "Explain.h"
#include "InstalledApps.h"
#include "TableRules.h"
#include "TunerdeskOptions.h"

namespace tablecheck {

namespace {

// The regions in which Startpad presses the Windows key (upper case only).
bool windowsKeyRegion(const std::wstring& region) {
    // Only the first character counts: "JP" and "N" match, while "j" and an empty region do not.
    return !region.empty() && (region[0] == L'J' || region[0] == L'N');
}

// Whether the run command's Rozuroz IV search counts the event as active: the hardware
// library's error code is 0, or the library gives none.
bool instantTVActiveForRun(MachineFacts& machine) {
    SysBridgeHelper& bridge = machine.bridge();
    // Starts at 0, so a library without SYSBRIDGE_GetInstantTVParam leaves the event counted as
    // active.
    WORD errorCode = 0;
    WORD serviceId = 0;
    if (bridge.SYSBRIDGE_GetInstantTVParam) {
        callBridge(bridge.SYSBRIDGE_GetInstantTVParam, &errorCode, &serviceId);
    }
    return errorCode == 0;
}

void checkTunerdesk(const std::wstring& arguments, MachineFacts& machine, RunCheck& run) {
    // The option is the text up to the first space, or all of it when there is no space, because
    // find gives npos and substr then takes the rest: for "/A b" the option is "/A".
    const std::wstring option = arguments.substr(0, arguments.find(L' '));
    const wchar_t* known = nullptr;
    // Every entry is compared with no early exit, and `known` keeps the last match. Below, only
    // whether it is null matters.
    for (const wchar_t* accepts : kTunerdeskOptions) {
        known = option == accepts ? accepts : known;
    }
    if (!known) {
        run.launcher = LauncherVerdict::unknownOption;
        return;
    }
    // The lookups are kept in run.apps so whyNothingStarts can later say why each application was
    // missing.
    run.apps = machine.launcherApps();
    // The PC TV application is preferred over the AV application. With the power option and the
    // guide open, run.application is still set, but whatStarts words closesGuideAndSleeps without
    // it.
    if (run.apps.peridot.result == S_OK) {
        const bool power = option == kTunerdeskOptions[kPowerOption];
        run.launcher = power && run.apps.guideOpen ? LauncherVerdict::closesGuideAndSleeps
                                                   : LauncherVerdict::startsApplication;
        run.application = kPeridotFile;
    } else if (run.apps.opaline.result == S_OK) {
        run.launcher = LauncherVerdict::startsApplication;
        run.application = kOpalineFile;
    } else {
        run.launcher = LauncherVerdict::findsNothing;
    }
}

void checkStartpad(MachineFacts& machine, RunCheck& run) {
    run.apps = machine.launcherApps();
    const LauncherApps& apps = run.apps;
    // Order decides the outcome. Windows Media Center wins over everything else. Next, a region
    // starting with J or N presses the Windows key even when ArcSoft TV is installed. Only after
    // that are the applications tried in turn.
    if (apps.mediaCenter) {
        run.launcher = LauncherVerdict::leavesToMediaCenter;
    } else if (windowsKeyRegion(apps.region)) {
        run.launcher = LauncherVerdict::pressesWindowsKey;
    } else if (apps.arcSoftTV.result == S_OK) {
        run.launcher = LauncherVerdict::startsApplication;
        run.application = apps.arcSoftTV.path;
    } else if (apps.smiLauncher.result == S_OK) {
        run.launcher = LauncherVerdict::startsApplication;
        run.application = apps.smiLauncher.path;
    } else if (apps.mediaPlayer) {
        run.launcher = LauncherVerdict::startsApplication;
        run.application = kMediaPlayerFile;
    } else {
        run.launcher = LauncherVerdict::findsNothing;
    }
}

// Returns at the first verdict that stops the run command. Only a program found beside Zapper
// whose file exists goes on to the launcher checks. Other programs that are found keep the verdict
// starts with launcher none.
RunCheck checkRun(size_t index, const CmdInfo& record, const RecordFacts& facts,
                  MachineFacts& machine) {
    RunCheck run;
    run.record = index;
    const std::vector<RunAlternative>& programs = facts.alternatives.readable;
    if (programs.empty()) {
        run.verdict = StartVerdict::unreadable;
        return run;
    }
    // The Rozuroz IV test applies only when both bits are set. With just one of them, the programs
    // are searched as usual.
    const bool serviceId =
        (record.Condition & kInstantTVConditionBit) && (record.Condition & kInstantTVActiveBit);
    if (serviceId && !instantTVActiveForRun(machine)) {
        run.verdict = StartVerdict::instantTVInactive;
        return run;
    }
    // Each program is recorded as tried, and the loop stops after the first one whose rule is not
    // notInstalled. So tried.back() is the program found or, when all fail, the last one tried.
    for (const RunAlternative& program : programs) {
        run.tried.push_back({program, machine.findProgram(program.executable)});
        if (run.tried.back().found.rule != ProgramRule::notInstalled) {
            break;
        }
    }
    // tried cannot be empty here, because an empty programs list returned above.
    const ProgramCheck& found = run.tried.back();
    if (found.found.rule == ProgramRule::notInstalled) {
        run.verdict = StartVerdict::noneInstalled;
        return run;
    }
    // An App Paths hit counts only with a full path; an entry without one fails the run command.
    if (found.found.rule == ProgramRule::appPaths && found.found.path.empty()) {
        run.verdict = StartVerdict::noFullPath;
        return run;
    }
    // The besideZapper rule only yields a path, so the file itself must still exist there.
    if (found.found.rule == ProgramRule::besideZapper) {
        if (!machine.fileExists(found.found.path)) {
            run.verdict = StartVerdict::notInZapperFolder;
        } else if (found.alternative.executable == kTunerdeskProgram) {
            checkTunerdesk(found.alternative.arguments, machine, run);
        } else {
            checkStartpad(machine, run);
        }
    }
    return run;
}

// Why a launcher's application was not found.
std::wstring missingApp(const AppLookup& lookup, const wchar_t* key, const wchar_t* value) {
    // E_FAIL with a path means the registry named a file that is missing. Every other result is
    // worded as the value `value` being absent under HKLM\key.
    if (lookup.result == E_FAIL && !lookup.path.empty()) {
        return lookup.path + L" does not exist";
    }
    return L"no " + quoted(value) + L" under HKLM\\" + key;
}

// Why one program of the run command is not installed, by the rules it was tried with.
std::wstring notInstalled(const std::wstring& executable) {
    const std::wstring unregistered = L"is not registered under App Paths";
    // Checked first, so an empty name gets its own wording instead of the generic App Paths one.
    if (executable.empty()) {
        return L"an empty program name";
    }
    // The DVD player is tried under a range of version keys, worded as the first key up to the
    // last version number.
    if (executable == kDvdPlayerProgram) {
        return executable + L" has none of the keys HKLM\\" + dvdPlayerKey(kFirstDvdPlayerVersion) +
               L" to DVD" + std::to_wstring(kLastDvdPlayerVersion) + L" and " + unregistered;
    }
    if (executable == kVerdantProgram) {
        return executable + L" has no key HKLM\\" + kVerdantKey + L" (64-bit view) and " +
               unregistered;
    }
    if (executable == kStartpadProgram || executable == kTunerdeskProgram) {
        return executable + L" has no path in Zapper's folder that fits, and " + unregistered;
    }
    return executable + L" " + unregistered;
}

} // namespace

// Nothing starts when Zapper's run command fails, or when the launcher finds nothing, leaves the
// button to Media Center, or rejects its option. The verdicts none, startsApplication,
// pressesWindowsKey and closesGuideAndSleeps all count as something starting.
bool RunCheck::startsNothing() const {
    return verdict != StartVerdict::starts || launcher == LauncherVerdict::findsNothing ||
           launcher == LauncherVerdict::leavesToMediaCenter ||
           launcher == LauncherVerdict::unknownOption;
}

std::vector<RunCheck> checkRuns(const LineFacts& facts, MachineFacts& machine) {
    std::vector<RunCheck> runs;
    if (!facts.kept()) {
        return runs;
    }
    for (size_t i = 0; i < facts.records.size(); ++i) {
        // Index i is the record's position in both facts.records and the line's cmdInfoList, so
        // the two lists are read in step.
        if (facts.records[i].commandClasses & kRunCommandBit) {
            runs.push_back(checkRun(i, *facts.line->cmdInfoList[i], facts.records[i], machine));
        }
    }
    return runs;
}

// Works in two stages. A failing StartVerdict gives its reason at once, and only with starts does
// the launcher verdict decide. When something does start, the result is an empty string.
std::wstring whyNothingStarts(const RunCheck& run) {
    switch (run.verdict) {
    case StartVerdict::unreadable:
        return L"CMDPARAM holds no program Zapper can read";
    case StartVerdict::noneInstalled: {
        std::vector<std::wstring> reasons;
        for (const ProgramCheck& tried : run.tried) {
            reasons.push_back(notInstalled(tried.alternative.executable));
        }
        // A single reason stands alone. Two or more get a prefix and are joined with "; ".
        return (reasons.size() > 1 ? L"none of its programs is installed: " : L"") +
               joined(reasons, L"; ");
    }
    case StartVerdict::instantTVInactive:
        return L"Rozuroz IV is not active, and this start, which adds the Rozuroz IV service "
               L"id, looks for its programs only while it is";
    case StartVerdict::notInZapperFolder:
        return run.tried.back().alternative.executable + L" is not in Zapper's folder (" +
               run.tried.back().found.path + L" does not exist)";
    case StartVerdict::noFullPath:
        return L"the App Paths entry of " + run.tried.back().alternative.executable +
               L" names no program by its full path, and Zapper starts a program only by the "
               L"full path it checked";
    case StartVerdict::starts:
        break;
    }
    const LauncherApps& apps = run.apps;
    switch (run.launcher) {
    case LauncherVerdict::findsNothing:
        // The launcher is told apart by the executable's name: Tunerdesk gets its own wording, and
        // anything else is worded as Startpad.
        if (run.tried.back().alternative.executable == kTunerdeskProgram) {
            return std::wstring(kTunerdeskProgram) + L" starts, but finds neither " + kPeridotFile +
                   L" (" + missingApp(apps.peridot, kPeridotKey, kPeridotValue) + L") nor " +
                   kOpalineFile + L" (" + missingApp(apps.opaline, kOpalineKey, kOpalineValue) +
                   L")";
        }
        return std::wstring(kStartpadProgram) + L" starts, but finds none of ArcSoft TV (" +
               missingApp(apps.arcSoftTV, kArcSoftTVKey, kArcSoftTVValue) + L"), SMILauncher (" +
               missingApp(apps.smiLauncher,
                          (std::wstring(kAppPathsKey) + L"\\" + kSMILauncherFile).c_str(),
                          kSMILauncherValue) +
               L") and Windows Media Player (" + kMediaPlayerFile +
               L" is not registered under App Paths by its full path)";
    case LauncherVerdict::leavesToMediaCenter:
        return std::wstring(kStartpadProgram) +
               L" starts, but leaves the button to Windows Media Center, which this machine has";
    case LauncherVerdict::unknownOption:
        return std::wstring(kTunerdeskProgram) + L" starts, but knows no option " +
               quoted(run.tried.back().alternative.arguments.substr(
                   0, run.tried.back().alternative.arguments.find(L' ')));
    // startsApplication, pressesWindowsKey, closesGuideAndSleeps and none land here and give an
    // empty string.
    default:
        break;
    }
    return std::wstring();
}

// Words the result in two parts: how the program was found, then, for a launcher, what it does.
// For example, besideZapper with startsApplication gives "name (path), which starts application".
std::wstring whatStarts(const RunCheck& run) {
    if (run.startsNothing()) {
        return std::wstring();
    }
    const ProgramCheck& found = run.tried.back();
    const std::wstring& name = found.alternative.executable;
    std::wstring text;
    switch (found.found.rule) {
    case ProgramRule::besideZapper:
        text = name + L" (" + found.found.path + L")";
        break;
    case ProgramRule::dvdPlayer:
        text = L"the DVD player " + name;
        break;
    case ProgramRule::verdant:
        text = L"the power-saving utility " + name;
        break;
    // Covers appPaths and any other rule not named above.
    default:
        text = name + L", as App Paths registers it";
        break;
    }
    switch (run.launcher) {
    case LauncherVerdict::startsApplication:
        text += L", which starts " + run.application;
        break;
    case LauncherVerdict::pressesWindowsKey:
        text += L", which presses the Windows key (region " + quoted(run.apps.region.substr(0, 1)) +
                L")";
        break;
    case LauncherVerdict::closesGuideAndSleeps:
        text += L", which closes the programme guide and puts the machine to sleep";
        break;
    default:
        break;
    }
    return text;
}

} // namespace tablecheck

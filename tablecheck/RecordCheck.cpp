/*
 * Judges one record of a kept line and reports each problem through a FindingSink as a kind and a
 * sentence; the line adds where it stands. checkConditionBits and checkCondition look only at the
 * first record, whose CONDITION, MODE and CONDITIONPARAM decide whether the line applies.
 * checkCommands takes any record together with the RecordFacts worked out beforehand, that is its
 * command classes and run alternatives, and it rereads CMDPARAM itself for keys. The
 * kConditionClasses table is shared by the unknown-bit check, the per-class checks and the texts
 * that list valid values, so a class or test bit added there reaches all of them. conditionsText
 * and commandTypesText build the lists of legal values that findings quote.
 */
#include "RecordCheck.h"

#include "CheckText.h"
#include "DeviceId.h"
#include "KeyNames.h"
#include "LineText.h"
#include "TableRules.h"
#include "TunerdeskOptions.h"
#include "WindowTexts.h"

#include <vector>

namespace tablecheck {

namespace {

// The condition classes of CONDITION with their tests, in the table guide's order.
struct ConditionClass {
    // The class bit in CONDITION; checkConditionBits accepts this entry's tests only when this bit
    // is set.
    DWORD bit;
    const wchar_t* name;
    std::vector<DWORD> tests; // none: the class alone tests what CONDITIONPARAM names
};
// The order only shapes the texts: conditionsText lists the classes in it, and conditionClass
// falls back to the first entry.
const ConditionClass kConditionClasses[] = {
    {kMediaConditionBit,
     L"disc",
     {kBluRay, kHdDvd, kHdDvdRecording, kDvdVideo, kDvdVideoRecording}},
    {kApplicationConditionBit,
     L"window",
     {kForegroundClass, kParentClass, kWindowExists, kWindowMaximized, kWindowMinimized}},
    {kInstantTVConditionBit,
     L"Rozuroz IV",
     {kNoInstantTVBit, kInstantTVInactiveBit, kInstantTVActiveBit}},
    {kDeviceConditionBit, L"device", {}},
};

// Each test is written as the table writes numbers and joined by spokenList with " or ", so the
// disc class gives its five test numbers in one phrase.
std::wstring testsText(const std::vector<DWORD>& tests) {
    std::vector<std::wstring> numbers;
    for (DWORD test : tests) {
        numbers.push_back(tableNumber(test));
    }
    return spokenList(numbers, L" or ");
}

// An unknown bit yields the disc class, so callers pass only the class bits listed in
// kConditionClasses.
const ConditionClass& conditionClass(DWORD bit) {
    for (const ConditionClass& known : kConditionClasses) {
        if (known.bit == bit) {
            return known;
        }
    }
    return kConditionClasses[0];
}

void checkMedia(const CmdInfo& record, const FindingSink& find) {
    // Masks off the class bit and the bits of other classes, leaving just the disc tests.
    const DWORD tests = record.Condition & kMediaTestBits;
    // tests & ~kBluRay keeps the disc bits other than Blu-ray; the finding names exactly those.
    if ((tests & kBluRay) && (tests & ~kBluRay)) {
        find(FindingKind::discBitsIgnored,
             L"with the Blu-ray bit " + tableNumber(kBluRay) + L" the other disc bits " +
                 tableNumber(tests & ~kBluRay) +
                 L" are never looked at: give them a line of their own, or remove them");
    }
    // When MODE negates, missing disc bits are not reported; any other MODE with no disc bit gets
    // the finding.
    if (tests == 0 && record.ConditionMode != kConditionNegated) {
        find(FindingKind::noDiscBits, L"a disc condition (" + tableNumber(kMediaConditionBit) +
                                          L") without disc bits never holds: add " +
                                          testsText(conditionClass(kMediaConditionBit).tests));
    }
}

void checkWindow(const CmdInfo& record, const FindingSink& find) {
    WindowTexts texts;
    // The window condition reads its class and title from CONDITIONPARAM; if that text cannot be
    // read, the remaining window checks are skipped, since they would judge texts that were never
    // read.
    if (FAILED(readWindowTexts(record.ConditionParam, texts))) {
        find(FindingKind::conditionParamUnreadable,
             L"CONDITIONPARAM has a quote without its closing quote: the window condition "
             L"never holds; close the quote");
        return;
    }
    // Either class test needs a class name; a title alone does not satisfy them.
    if ((record.Condition & (kForegroundClass | kParentClass)) && texts.className.empty()) {
        find(FindingKind::windowClassMissing,
             L"a test of the window class (" + tableNumber(kForegroundClass) + L" or " +
                 tableNumber(kParentClass) +
                 L") without a class in CONDITIONPARAM: write the class there");
    }
    // Unlike the disc check, this one is made whether MODE negates or not.
    if ((record.Condition & kWindowTestBits) == 0) {
        find(FindingKind::noWindowBits,
             L"a window condition (" + tableNumber(kApplicationConditionBit) +
                 L") without window bits never holds: add " +
                 testsText(conditionClass(kApplicationConditionBit).tests));
    }
}

// Negated or not, a device condition whose text names no device never holds.
void checkDevice(const CmdInfo& record, const FindingSink& find) {
    DeviceId device;
    // An empty CONDITIONPARAM gets its own message, as there is nothing to quote; any other text
    // goes to readDeviceId and is reported when it does not parse.
    if (record.ConditionParam[0] == L'\0') {
        find(FindingKind::deviceIdUnreadable,
             L"a device condition (" + tableNumber(kDeviceConditionBit) +
                 L") without a device in CONDITIONPARAM never holds: write the device there as "
                 L"VID_xxxx&PID_yyyy, four hexadecimal digits each");
    } else if (!readDeviceId(record.ConditionParam, device)) {
        find(FindingKind::deviceIdUnreadable,
             L"CONDITIONPARAM " + quoted(record.ConditionParam) +
                 L" names no device, so the device condition never holds: write it as "
                 L"VID_xxxx&PID_yyyy, four hexadecimal digits each");
    }
}

// The program of one alternative, as Zapper looks it up.
void checkProgram(const std::wstring& name, const FindingSink& find) {
    // An empty name starts nothing, so no other check applies to it.
    if (name.empty()) {
        find(FindingKind::runWithoutProgram,
             L"a start without a program in CMDPARAM: nothing is started");
        return;
    }
    // An exact match with any known program ends the check, even after a case-only match on an
    // earlier one; of several case-only matches, the last is suggested.
    const wchar_t* const known[] = {kStartpadProgram, kTunerdeskProgram, kDvdPlayerProgram,
                                    kVerdantProgram};
    const wchar_t* otherCase = nullptr;
    for (const wchar_t* program : known) {
        if (name == program) {
            return;
        }
        if (::lstrcmpiW(name.c_str(), program) == 0) {
            otherCase = program;
        }
    }
    // A name that is neither known nor a case variant passes unless it holds a backslash, so other
    // programs registered under App Paths are accepted.
    if (otherCase) {
        find(FindingKind::programNameCase,
             quoted(name) + L" differs in letter case from " + otherCase +
                 L", so Zapper looks it up under App Paths: write " + otherCase);
    } else if (contains(name, L"\\")) {
        find(FindingKind::programPath,
             quoted(name) + L" is a path: Zapper looks its whole text up under App Paths and does "
                            L"not find it; write the program's name, as App Paths registers it");
    }
}

// The arguments of the suite's own launchers.
void checkArguments(const RunAlternative& alternative, const FindingSink& find) {
    if (alternative.executable == kTunerdeskProgram) {
        // The option is the text up to the first space; with no space find gives npos and substr
        // keeps it all, so "/tv" stays "/tv" and "/tv 5" becomes "/tv".
        const std::wstring option =
            alternative.arguments.substr(0, alternative.arguments.find(L' '));
        // Copied into strings so spokenList can list every accepted option in the finding.
        std::vector<std::wstring> accepted(std::begin(kTunerdeskOptions),
                                           std::end(kTunerdeskOptions));
        const std::wstring* otherCase = nullptr;
        for (const std::wstring& accepts : accepted) {
            if (option == accepts) {
                return;
            }
            // As in checkProgram, a case-only match is kept to suggest the exact spelling;
            // reaching the finding below means no option matched exactly.
            if (::lstrcmpiW(option.c_str(), accepts.c_str()) == 0) {
                otherCase = &accepts;
            }
        }
        find(FindingKind::unknownTunerdeskOption,
             std::wstring(kTunerdeskProgram) + L" knows no option " + quoted(option) +
                 L" (it takes " + spokenList(accepted, L" or ") + L")" +
                 (otherCase ? L": write " + *otherCase : std::wstring()));
    } else if (alternative.executable == kStartpadProgram && !alternative.arguments.empty()) {
        find(FindingKind::startpadArguments,
             std::wstring(kStartpadProgram) + L" ignores its arguments: remove them");
    }
}

void checkRun(const RunAlternatives& alternatives, const FindingSink& find) {
    // An unclosed quote gets one finding for the whole CMDPARAM, naming the programs read before
    // it; those alternatives are still checked in the loop below.
    if (alternatives.unclosedQuote) {
        std::vector<std::wstring> tried;
        for (const RunAlternative& alternative : alternatives.readable) {
            tried.push_back(quoted(alternative.executable));
        }
        find(FindingKind::cmdParamUnreadable,
             (tried.empty()
                  ? std::wstring(L"CMDPARAM has a quote without its closing quote: "
                                 L"nothing is ever started")
                  : L"CMDPARAM has a quote without its closing quote after " +
                        joined(tried, L", ") + L": Zapper tries only what comes before it") +
                 L"; close the quote");
    }
    for (const RunAlternative& alternative : alternatives.readable) {
        checkProgram(alternative.executable, find);
        checkArguments(alternative, find);
    }
}

// The key text's tokens, each beside the key code Zapper read from it.
void checkKeys(const CmdInfo& record, const FindingSink& find) {
    // setCmdInfo gets a copy, so the caller's const record is never handed over; its result is
    // ignored because only the keys it read are used.
    CmdInfo copy = record;
    KeyCommand command;
    (void)command.setCmdInfo(&copy); // takes every record
    // Keys in the order Zapper read them; the loop pairs the nth token of the text with read[n].
    const KeyCommand::KeyEntry* read = command.keys();
    const std::wstring text = record.CmdParam;
    size_t entries = 0;
    size_t start = 0;
    bool cut = false;
    // Runs one past the end so the last token closes at i == size; "&" and "|" both close a token.
    // For "11&41|", "11" closes at 2 and "41" at 5, and at 6 the loop stops because start is 6.
    for (size_t i = 0; i <= text.size() && !text.empty(); ++i) {
        const bool end = i == text.size();
        if (!end && text[i] != L'&' && text[i] != L'|') {
            continue;
        }
        if (end && start == text.size()) {
            break; // the text ended in a separator
        }
        const std::wstring token = text.substr(start, i - start);
        start = i + 1;
        // After a zero key, or once kMaxKeys entries are used, read is no longer indexed; tokens
        // are only counted, so the tooManyKeys finding gives the number the text holds.
        if (cut || entries >= static_cast<size_t>(KeyCommand::kMaxKeys)) {
            ++entries;
            continue;
        }
        const std::uint16_t key = read[entries++].key;
        const std::wstring digits = trimBlanks(token);
        // Setting cut leaves every later token only counted, so the keys after a zero get no
        // findings of their own.
        if (key == 0) {
            find(FindingKind::keyReadsZero, L"key " + quoted(token) +
                                                L" reads as 0, which ends the key list: the keys "
                                                L"after it are never sent");
            cut = true;
        } else if (digits.empty() || !isPlainHex(digits)) {
            find(FindingKind::keyNotHex, L"key " + quoted(token) +
                                             L" is not a hexadecimal number: Zapper reads " +
                                             tableNumber(key));
        } else if (key > 0xFE) {
            find(FindingKind::keyNotVirtualKey,
                 L"key " + quoted(token) + L" is no virtual-key code (01 to FE)");
        }
    }
    // entries counts tokens, including those after a zero key, so this is measured against the
    // text and not against what was read.
    if (entries > static_cast<size_t>(KeyCommand::kMaxKeys)) {
        find(FindingKind::tooManyKeys, L"CMDPARAM holds " + std::to_wstring(entries) +
                                           L" keys: Zapper reads the first " +
                                           std::to_wstring(KeyCommand::kMaxKeys) + L" only");
    }
    if (!text.empty() && text.back() == L'&') {
        find(FindingKind::trailingChordJoin,
             L"the keys end in \"&\": Zapper drops their last chord; remove the trailing &");
    } else if (!text.empty() && text.back() == L'|') {
        find(FindingKind::trailingChordSeparator,
             L"the keys end in \"|\", which adds nothing; remove the trailing |");
    }
    // No chord read means nothing is sent; a text ending in "&" is left out here because it
    // already has its own finding.
    if (command.chords().empty() && !(!text.empty() && text.back() == L'&')) {
        find(FindingKind::noKeys, L"CMDPARAM sends no key: write the keys' hexadecimal "
                                  L"virtual-key codes there");
    }
}

} // namespace

// Starts from "0 (always)", then each class with its test bits, or the CONDITIONPARAM note for the
// device class, which has none; all are joined with ", or ".
std::wstring conditionsText() {
    std::vector<std::wstring> classes = {L"0 (always)"};
    for (const ConditionClass& known : kConditionClasses) {
        classes.push_back(tableNumber(known.bit) + L" with the " + known.name +
                          (known.tests.empty() ? std::wstring(L" in CONDITIONPARAM")
                                               : L" bits " + testsText(known.tests)));
    }
    return spokenList(classes, L", or ") + L", the classes added up";
}

// Built from the same bits checkCommands tests, so the suggested values stay in step with the
// checks.
std::wstring commandTypesText() {
    return tableNumber(kKeyCommandBit) + L" or " + tableNumber(kKeyCommandBit | kHoldKeyBit) +
           L" (keys), " + tableNumber(kRunCommandBit) + L" or " +
           tableNumber(kRunWithoutActivation) + L" (start a program), " +
           tableNumber(kHardCommandBit | kBrightnessStepBit | kBrightnessUpBit) + L" or " +
           tableNumber(kHardCommandBit | kBrightnessStepBit) + L" (brightness up, down) or " +
           tableNumber(kEjectDisc) + L" (eject)";
}

void checkConditionBits(const CmdInfo& first, const std::wstring& label, const FindingSink& find) {
    // Begins with all class bits and adds test bits only for classes set in CONDITION, so a window
    // test bit without kApplicationConditionBit counts as unknown and is reported.
    DWORD known = kConditionClassBits;
    for (const ConditionClass& condition : kConditionClasses) {
        if (first.Condition & condition.bit) {
            for (DWORD test : condition.tests) {
                known |= test;
            }
        }
    }
    if (first.Condition & ~known) {
        find(FindingKind::unknownConditionBits,
             label + L"CONDITION " + tableNumber(first.Condition) + L" has bits no condition " +
                 L"knows (" + tableNumber(first.Condition & ~known) + L"): CONDITION is " +
                 conditionsText());
    }
}

void checkCondition(const CmdInfo& first, const FindingSink& find) {
    const DWORD classes = first.Condition & kConditionClassBits;
    // MODE is only 0 or kConditionNegated; any other value is reported, and the negation check in
    // the else branch is then skipped.
    if (first.ConditionMode != 0 && first.ConditionMode != kConditionNegated) {
        find(FindingKind::conditionModeMeaningless,
             L"MODE " + tableNumber(first.ConditionMode) + L" means nothing: MODE is 0, or " +
                 tableNumber(kConditionNegated) + L" to negate the disc, window and device tests");
    } else if (first.ConditionMode == kConditionNegated &&
               !(classes & (kMediaConditionBit | kApplicationConditionBit | kDeviceConditionBit))) {
        find(FindingKind::conditionModeNegatesNothing,
             L"MODE 1 negates nothing here (only disc, window and device tests): write 0");
    }
    // Only window and device conditions read CONDITIONPARAM; with neither class set, any text
    // there is reported as unused.
    if (first.ConditionParam[0] != L'\0' &&
        !(classes & (kApplicationConditionBit | kDeviceConditionBit))) {
        find(FindingKind::conditionParamUnused,
             L"CONDITIONPARAM is not used without a window condition (" +
                 tableNumber(kApplicationConditionBit) + L") or a device condition (" +
                 tableNumber(kDeviceConditionBit) + L"): leave it empty");
    }
    if (classes & kMediaConditionBit) {
        checkMedia(first, find);
    }
    // Both classes together get one finding, and neither checkWindow nor checkDevice runs, since
    // each would read the same text its own way.
    if ((classes & kApplicationConditionBit) && (classes & kDeviceConditionBit)) {
        find(FindingKind::deviceWithWindowCondition,
             L"a device condition (" + tableNumber(kDeviceConditionBit) +
                 L") cannot share a record with a window condition (" +
                 tableNumber(kApplicationConditionBit) +
                 L"): both read CONDITIONPARAM, the window condition as its class and title, the "
                 L"device condition as VID_xxxx&PID_yyyy; keep one of them");
    } else if (classes & kApplicationConditionBit) {
        checkWindow(first, find);
    } else if (classes & kDeviceConditionBit) {
        checkDevice(first, find);
    }
    // Without any of kInstantTVStateBits the class bit alone never holds; MODE is not considered
    // here.
    if ((classes & kInstantTVConditionBit) && !(first.Condition & kInstantTVStateBits)) {
        find(FindingKind::noInstantTVBits,
             L"a Rozuroz IV condition (" + tableNumber(kInstantTVConditionBit) +
                 L") without state bits never holds: add " +
                 testsText(conditionClass(kInstantTVConditionBit).tests));
    }
}

void checkCommands(const CmdInfo& record, const RecordFacts& facts, const FindingSink& find) {
    // The classes come from facts, but the exact type is still needed for the brightness and eject
    // tests.
    const DWORD type = record.dwCmdType;
    // Without a command class the record does nothing, so the remaining command checks are
    // skipped.
    if (facts.commandClasses == 0) {
        find(FindingKind::noCommand,
             L"CMDTYPE " + tableNumber(type) + L" does nothing: CMDTYPE is " + commandTypesText());
        return;
    }
    if (facts.commandClasses & kRunCommandBit) {
        checkRun(facts.alternatives, find);
    }
    if (facts.commandClasses & kKeyCommandBit) {
        checkKeys(record, find);
    }
    // The hardware class acts only with the brightness step bit; kBrightnessUpBit then picks up
    // over down.
    if ((facts.commandClasses & kHardCommandBit) && !(type & kBrightnessStepBit)) {
        find(FindingKind::hardwareWithoutBrightness,
             L"CMDTYPE " + tableNumber(type) + L" does nothing without the brightness bit: write " +
                 tableNumber(kHardCommandBit | kBrightnessStepBit | kBrightnessUpBit) +
                 L" (up) or " + tableNumber(kHardCommandBit | kBrightnessStepBit) + L" (down)");
    }
    // Of the other class, only the exact value kEjectDisc does something.
    if ((facts.commandClasses & kOtherCommandBit) && type != kEjectDisc) {
        find(FindingKind::otherCommandNotEject, L"CMDTYPE " + tableNumber(type) +
                                                    L" does nothing: only " +
                                                    tableNumber(kEjectDisc) + L" ejects the disc");
    }
    // Only starts and keys read CMDPARAM; with any other command, text there is reported as
    // unused.
    const bool usesCmdParam = (facts.commandClasses & (kRunCommandBit | kKeyCommandBit)) != 0;
    if (!usesCmdParam && record.CmdParam[0] != L'\0') {
        find(FindingKind::cmdParamUnused, L"CMDPARAM is not used by this CMDTYPE: leave it empty");
    }
}

} // namespace tablecheck

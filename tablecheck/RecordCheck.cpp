#include "RecordCheck.h"

#include "CheckText.h"
#include "DeviceId.h"
#include "KeyNames.h"
#include "TableRules.h"
#include "TunerdeskOptions.h"
#include "WindowTexts.h"

#include <vector>

namespace tablecheck {

namespace {

void checkMedia(const CmdInfo& record, const FindingSink& find) {
    const DWORD tests = record.Condition & kMediaTestBits;
    if ((tests & kBluRay) && (tests & ~kBluRay)) {
        find(FindingKind::discBitsIgnored, L"with the Blu-ray bit 0x10 the other disc bits " +
                                               hex(tests & ~kBluRay) + L" are never looked at");
    }
    if (tests == 0 && record.ConditionMode != kConditionNegated) {
        find(FindingKind::noDiscBits, L"a disc condition without disc bits never holds");
    }
}

void checkWindow(const CmdInfo& record, const FindingSink& find) {
    WindowTexts texts;
    if (FAILED(readWindowTexts(record.ConditionParam, texts))) {
        find(FindingKind::conditionParamUnreadable,
             L"ConditionParam has a quote without its closing quote: the window condition "
             L"never holds");
        return;
    }
    if ((record.Condition & (kForegroundClass | kParentClass)) && texts.className.empty()) {
        find(FindingKind::windowClassMissing,
             L"a window class test without a class in ConditionParam");
    }
    if ((record.Condition & kWindowTestBits) == 0) {
        find(FindingKind::noWindowBits, L"a window condition without window bits never holds");
    }
}

void checkDevice(const CmdInfo& record, const FindingSink& find) {
    DeviceId device;
    if (!readDeviceId(record.ConditionParam, device)) {
        find(FindingKind::deviceIdUnreadable,
             L"ConditionParam " + quoted(record.ConditionParam) +
                 L" names no device: the device condition wants VID_xxxx&PID_yyyy (four "
                 L"hexadecimal digits each) and never holds");
    }
}

// The program of one alternative, as Zapper looks it up.
void checkProgram(const std::wstring& name, const FindingSink& find) {
    if (name.empty()) {
        find(FindingKind::runWithoutProgram,
             L"a run command without a program: nothing is started");
        return;
    }
    const wchar_t* const known[] = {kStartpadProgram, kTunerdeskProgram, kDvdPlayerProgram,
                                    kVerdantProgram};
    bool otherCase = false;
    for (const wchar_t* program : known) {
        if (name == program) {
            return;
        }
        otherCase = otherCase || ::lstrcmpiW(name.c_str(), program) == 0;
    }
    if (otherCase) {
        find(FindingKind::programNameCase,
             quoted(name) + L" differs in letter case from the name Zapper knows: it is looked "
                            L"up under App Paths");
    } else if (contains(name, L"\\")) {
        find(FindingKind::programPath, quoted(name) + L" is a path: Zapper looks its whole text "
                                                      L"up under App Paths and does not find it");
    }
}

// The arguments of the suite's own launchers.
void checkArguments(const RunAlternative& alternative, const FindingSink& find) {
    if (alternative.executable == kTunerdeskProgram) {
        const std::wstring option =
            alternative.arguments.substr(0, alternative.arguments.find(L' '));
        std::vector<std::wstring> accepted(std::begin(kTunerdeskOptions),
                                           std::end(kTunerdeskOptions));
        bool known = false;
        for (const std::wstring& accepts : accepted) {
            known = known || option == accepts;
        }
        if (!known) {
            find(FindingKind::unknownTunerdeskOption,
                 std::wstring(kTunerdeskProgram) + L" knows no option " + quoted(option) +
                     L" (it takes " + spokenList(accepted, L" or ") + L")");
        }
    } else if (alternative.executable == kStartpadProgram && !alternative.arguments.empty()) {
        find(FindingKind::startpadArguments,
             std::wstring(kStartpadProgram) + L" ignores its arguments");
    }
}

void checkRun(const RunAlternatives& alternatives, const FindingSink& find) {
    if (alternatives.unclosedQuote) {
        std::vector<std::wstring> tried;
        for (const RunAlternative& alternative : alternatives.readable) {
            tried.push_back(quoted(alternative.executable));
        }
        find(FindingKind::cmdParamUnreadable,
             tried.empty()
                 ? std::wstring(L"CmdParam has a quote without its closing quote: "
                                L"nothing is ever started")
                 : L"CmdParam has a quote without its closing quote after " + joined(tried, L", ") +
                       L": Zapper tries only what comes before it");
    }
    for (const RunAlternative& alternative : alternatives.readable) {
        checkProgram(alternative.executable, find);
        checkArguments(alternative, find);
    }
}

// The key text's tokens, each beside the key code Zapper read from it.
void checkKeys(const CmdInfo& record, const FindingSink& find) {
    CmdInfo copy = record;
    KeyCommand command;
    (void)command.setCmdInfo(&copy); // takes every record
    const KeyCommand::KeyEntry* read = command.keys();
    const std::wstring text = record.CmdParam;
    size_t entries = 0;
    size_t start = 0;
    bool cut = false;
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
        if (cut || entries >= static_cast<size_t>(KeyCommand::kMaxKeys)) {
            ++entries;
            continue;
        }
        const std::uint16_t key = read[entries++].key;
        const std::wstring digits = trimBlanks(token);
        if (key == 0) {
            find(FindingKind::keyReadsZero, L"key " + quoted(token) +
                                                L" reads as 0, which ends the key list: the keys "
                                                L"after it are never sent");
            cut = true;
        } else if (digits.empty() || !isPlainHex(digits)) {
            find(FindingKind::keyNotHex,
                 L"key " + quoted(token) + L" is not hexadecimal: Zapper reads " + hex(key));
        } else if (key > 0xFE) {
            find(FindingKind::keyNotVirtualKey,
                 L"key " + quoted(token) + L" is no virtual-key code (0x01 to 0xFE)");
        }
    }
    if (entries > static_cast<size_t>(KeyCommand::kMaxKeys)) {
        find(FindingKind::tooManyKeys, L"the key text holds " + std::to_wstring(entries) +
                                           L" keys: Zapper reads the first " +
                                           std::to_wstring(KeyCommand::kMaxKeys) + L" only");
    }
    if (!text.empty() && text.back() == L'&') {
        find(FindingKind::trailingChordJoin,
             L"the key text ends in \"&\": Zapper drops its last chord");
    } else if (!text.empty() && text.back() == L'|') {
        find(FindingKind::trailingChordSeparator,
             L"the key text ends in \"|\", which adds nothing");
    }
    if (command.chords().empty()) {
        find(FindingKind::noKeys, L"the key text sends no key");
    }
}

} // namespace

void checkCondition(const CmdInfo& first, const FindingSink& find) {
    const DWORD classes = first.Condition & kConditionClassBits;
    if (first.ConditionMode != 0 && first.ConditionMode != kConditionNegated) {
        find(FindingKind::conditionModeMeaningless,
             L"ConditionMode " + hex(first.ConditionMode) + L" means nothing (1 negates)");
    } else if (first.ConditionMode == kConditionNegated &&
               !(classes & (kMediaConditionBit | kApplicationConditionBit | kDeviceConditionBit))) {
        find(FindingKind::conditionModeNegatesNothing,
             L"ConditionMode 1 negates nothing here (only disc, window and device tests)");
    }
    if (first.ConditionParam[0] != L'\0' &&
        !(classes & (kApplicationConditionBit | kDeviceConditionBit))) {
        find(FindingKind::conditionParamUnused,
             L"ConditionParam is not used without a window or device condition");
    }
    if (classes & kMediaConditionBit) {
        checkMedia(first, find);
    }
    if ((classes & kApplicationConditionBit) && (classes & kDeviceConditionBit)) {
        find(FindingKind::deviceWithWindowCondition,
             L"a device condition (0x1000) cannot share a record with a window condition "
             L"(0x400): both read ConditionParam, the window condition as its class and title, "
             L"the device condition as VID_xxxx&PID_yyyy");
    } else if (classes & kApplicationConditionBit) {
        checkWindow(first, find);
    } else if (classes & kDeviceConditionBit) {
        checkDevice(first, find);
    }
    if ((classes & kInstantTVConditionBit) && !(first.Condition & kInstantTVStateBits)) {
        find(FindingKind::noInstantTVBits,
             L"a Rozuroz IV condition without state bits never holds");
    }
}

void checkCommands(const CmdInfo& record, const RecordFacts& facts, const FindingSink& find) {
    const DWORD type = record.dwCmdType;
    if (facts.commandClasses == 0) {
        find(FindingKind::noCommand, L"dwCmdType " + hex(type) + L" builds no command");
        return;
    }
    if (facts.commandClasses & kRunCommandBit) {
        checkRun(facts.alternatives, find);
    }
    if (facts.commandClasses & kKeyCommandBit) {
        checkKeys(record, find);
    }
    if ((facts.commandClasses & kHardCommandBit) && !(type & kBrightnessStepBit)) {
        find(FindingKind::hardwareWithoutBrightness,
             L"a hardware command without the brightness bit 0x10 does nothing");
    }
    if ((facts.commandClasses & kOtherCommandBit) && type != kEjectDisc) {
        find(FindingKind::otherCommandNotEject,
             L"an other command does something only as exactly 0x801 (eject)");
    }
    const bool usesCmdParam = (facts.commandClasses & (kRunCommandBit | kKeyCommandBit)) != 0;
    if (!usesCmdParam && record.CmdParam[0] != L'\0') {
        find(FindingKind::cmdParamUnused, L"CmdParam is not used by these commands");
    }
}

} // namespace tablecheck

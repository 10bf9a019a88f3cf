// What a record's condition and commands do, in words, and the findings about them.
#include "CheckText.h"
#include "KeyNames.h"
#include "LineCheck.h"

#include <vector>

namespace tablecheck {

std::wstring LineChecker::mediaCondition(const CmdInfo& record) {
    const DWORD tests = record.Condition & kMediaTestBits;
    const bool negated = record.ConditionMode == kConditionNegated;
    const std::wstring join = negated ? L", " : L" or ";
    std::wstring discs;
    if (tests & kBluRay) {
        discs = L"a Blu-ray disc";
        if (tests & ~kBluRay) {
            find(FindingKind::discBitsIgnored, L"with the Blu-ray bit 0x10 the other disc bits " +
                                                   hex(tests & ~kBluRay) + L" are never looked at");
        }
    } else {
        const std::pair<DWORD, const wchar_t*> kinds[] = {
            {kHdDvd, L"an HD DVD"},
            {kHdDvdRecording, L"an HD DVD recording"},
            {kDvdVideo, L"a DVD-Video disc"},
            {kDvdVideoRecording, L"a DVD video recording"}};
        for (const auto& kind : kinds) {
            if (tests & kind.first) {
                discs += (discs.empty() ? L"" : join) + std::wstring(kind.second);
            }
        }
    }
    if (discs.empty()) {
        if (negated) {
            return L"the machine has an optical drive";
        }
        find(FindingKind::noDiscBits, L"a disc condition without disc bits never holds");
        return L"never (no disc bits)";
    }
    return negated ? L"the first optical drive holds none of: " + discs
                   : L"the first optical drive holds " + discs;
}

std::wstring LineChecker::windowCondition(const CmdInfo& record) {
    Context texts;
    texts.line = record.ConditionParam;
    std::wstring className;
    std::wstring title;
    if (FAILED(texts.getNextToken(className)) || FAILED(texts.getNextToken(title))) {
        find(FindingKind::conditionParamUnreadable,
             L"ConditionParam has a quote without its closing quote: the window condition "
             L"never holds");
        return L"never (ConditionParam unreadable)";
    }
    const bool negated = record.ConditionMode == kConditionNegated;
    const std::wstring no = negated ? L"not " : L"";
    const std::wstring window = L"a window" +
                                (className.empty() ? L"" : L" of class " + quoted(className)) +
                                (title.empty() ? L"" : L" titled " + quoted(title));
    std::vector<std::wstring> tests;
    if (record.Condition & kForegroundClass) {
        tests.push_back(L"the window in front is " + no + L"of class " + quoted(className));
    }
    if (record.Condition & kParentClass) {
        tests.push_back(L"the window in front has " + std::wstring(negated ? L"no " : L"a ") +
                        L"parent of class " + quoted(className));
    }
    if (record.Condition & kWindowExists) {
        tests.push_back(window + (negated ? L" does not exist" : L" exists"));
    }
    if (record.Condition & kWindowMaximized) {
        tests.push_back(window + L" is " + no + L"maximized");
    }
    if (record.Condition & kWindowMinimized) {
        tests.push_back(window + L" is " + no + L"minimized");
    }
    if ((record.Condition & (kForegroundClass | kParentClass)) && className.empty()) {
        find(FindingKind::windowClassMissing,
             L"a window class test without a class in ConditionParam");
    }
    if (tests.empty()) {
        find(FindingKind::noWindowBits, L"a window condition without window bits never holds");
        return L"never (no window bits)";
    }
    std::wstring text;
    for (const std::wstring& test : tests) {
        text += (text.empty() ? L"" : L" or ") + test;
    }
    return text;
}

std::wstring LineChecker::instantTVCondition(const CmdInfo& record) {
    std::wstring text;
    const std::pair<DWORD, const wchar_t*> states[] = {
        {kNoInstantTVBit, L"there is no Rozuroz IV"},
        {kInstantTVInactiveBit, L"Rozuroz IV is not active"},
        {kInstantTVActiveBit, L"Rozuroz IV is active"}};
    for (const auto& state : states) {
        if (record.Condition & state.first) {
            text += (text.empty() ? L"" : L" or ") + std::wstring(state.second);
        }
    }
    if (text.empty()) {
        find(FindingKind::noInstantTVBits,
             L"a Rozuroz IV condition without state bits never holds");
        return L"never (no Rozuroz IV state bits)";
    }
    return text;
}

std::wstring LineChecker::condition(const CmdInfo& record) {
    const DWORD classes = record.Condition & kConditionClassBits;
    if (record.ConditionMode != 0 && record.ConditionMode != kConditionNegated) {
        find(FindingKind::conditionModeMeaningless,
             L"ConditionMode " + hex(record.ConditionMode) + L" means nothing (1 negates)");
    } else if (record.ConditionMode == kConditionNegated &&
               !(classes & (kMediaConditionBit | kApplicationConditionBit))) {
        find(FindingKind::conditionModeNegatesNothing,
             L"ConditionMode 1 negates nothing here (only disc and window tests)");
    }
    if (record.ConditionParam[0] != L'\0' && !(classes & kApplicationConditionBit)) {
        find(FindingKind::conditionParamUnused,
             L"ConditionParam is not used without a window condition");
    }
    if (classes == 0) {
        return L"always";
    }
    std::wstring text;
    if (classes & kMediaConditionBit) {
        text = mediaCondition(record);
    }
    if (classes & kApplicationConditionBit) {
        text += (text.empty() ? L"" : L", and ") + windowCondition(record);
    }
    if (classes & kInstantTVConditionBit) {
        text += (text.empty() ? L"" : L", and ") + instantTVCondition(record);
    }
    return text;
}

// The program a run command starts, as Zapper finds it.
std::wstring LineChecker::program(const std::wstring& name) {
    if (name.empty()) {
        find(FindingKind::runWithoutProgram,
             L"a run command without a program: nothing is started");
        return L"nothing";
    }
    if (name == kStartpadProgram || name == kTunerdeskProgram) {
        return name + L" from Zapper's folder";
    }
    if (name == kDvdPlayerProgram) {
        return L"the DVD player " + name + L", where its registry names it";
    }
    if (name == kVerdantProgram) {
        return L"the power-saving utility " + name;
    }
    bool otherCase = false;
    for (const wchar_t* known :
         {kStartpadProgram, kTunerdeskProgram, kDvdPlayerProgram, kVerdantProgram}) {
        otherCase = otherCase || ::lstrcmpiW(name.c_str(), known) == 0;
    }
    if (otherCase) {
        find(FindingKind::programNameCase,
             quoted(name) + L" differs in letter case from the name Zapper knows: it "
                            L"is looked up under App Paths");
    } else if (contains(name, L"\\")) {
        find(FindingKind::programPath, quoted(name) +
                                           L" is a path: Zapper looks its whole text up under App "
                                           L"Paths and does not find it");
    }
    return name + L" as registered under App Paths";
}

// The arguments of the suite's own launchers.
void LineChecker::checkArguments(const RunAlternative& alternative) {
    if (alternative.executable == kTunerdeskProgram) {
        const std::wstring option =
            alternative.arguments.substr(0, alternative.arguments.find(L' '));
        bool known = false;
        std::wstring accepted;
        for (size_t i = 0; i < kTunerdeskOptionCount; ++i) {
            known = known || option == kTunerdeskOptions[i];
            accepted += (i == 0                           ? L""
                         : i + 1 == kTunerdeskOptionCount ? L" or "
                                                          : L", ") +
                        std::wstring(kTunerdeskOptions[i]);
        }
        if (!known) {
            find(FindingKind::unknownTunerdeskOption, std::wstring(kTunerdeskProgram) +
                                                          L" knows no option " + quoted(option) +
                                                          L" (it takes " + accepted + L")");
        }
    } else if (alternative.executable == kStartpadProgram && !alternative.arguments.empty()) {
        find(FindingKind::startpadArguments,
             std::wstring(kStartpadProgram) + L" ignores its arguments");
    }
}

std::wstring LineChecker::runCommand(const CmdInfo& record) {
    const RunAlternatives read = readRunAlternatives(record.CmdParam);
    const std::vector<RunAlternative>& alternatives = read.readable;
    if (read.unclosedQuote && alternatives.empty()) {
        find(FindingKind::cmdParamUnreadable,
             L"CmdParam has a quote without its closing quote: nothing is ever started");
        return L"start nothing (CmdParam unreadable)";
    }
    if (read.unclosedQuote) {
        std::wstring tried;
        for (const RunAlternative& alternative : alternatives) {
            tried += (tried.empty() ? L"" : L", ") + quoted(alternative.executable);
        }
        find(FindingKind::cmdParamUnreadable,
             L"CmdParam has a quote without its closing quote after " + tried +
                 L": Zapper tries only what comes before it");
    }
    const bool instantTV = (record.Condition & kInstantTVConditionBit) != 0;
    const bool serviceId = instantTV && (record.Condition & kInstantTVActiveBit);
    std::wstring text;
    for (const RunAlternative& alternative : alternatives) {
        std::wstring what = program(alternative.executable);
        if (!alternative.arguments.empty()) {
            what += L" with " + quoted(alternative.arguments);
        }
        if (serviceId) {
            what += L" and the Rozuroz IV service id";
        }
        checkArguments(alternative);
        text += (text.empty() ? L"run " : L", else ") + what;
    }
    if (alternatives.size() > 1) {
        text += L" (the first installed)";
    }
    if (instantTV && !serviceId) {
        text += L" (Rozuroz IV search)";
    } else if (serviceId) {
        text += L", only while Rozuroz IV is active";
    }
    if (record.dwCmdType == kRunWithoutActivation) {
        text += L", leaving Zapper behind";
    }
    return text;
}

std::wstring LineChecker::keyCommand(const CmdInfo& record) {
    CmdInfo copy = record;
    KeyCommand command;
    (void)command.setCmdInfo(&copy);
    const KeyCommand::KeyEntry* read = command.keys();

    // The key text's tokens, each beside the key code Zapper read from it.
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
                                                L" reads as 0, which ends the key list: the keys " +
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
                                           L" keys: Zapper reads the " + L"first " +
                                           std::to_wstring(KeyCommand::kMaxKeys) + L" only");
    }
    if (!text.empty() && text.back() == L'&') {
        find(FindingKind::trailingChordJoin,
             L"the key text ends in \"&\": Zapper drops its last chord");
    } else if (!text.empty() && text.back() == L'|') {
        find(FindingKind::trailingChordSeparator,
             L"the key text ends in \"|\", which adds nothing");
    }

    const std::wstring keys = chordsText(command);
    if (keys.empty()) {
        find(FindingKind::noKeys, L"the key text sends no key");
        return L"send no key";
    }
    if (record.dwCmdType & kHoldKeyBit) {
        return L"hold " + keys + L" down while the button is held";
    }
    return L"press " + keys;
}

std::wstring LineChecker::commands(const CmdInfo& record) {
    const DWORD type = record.dwCmdType;
    std::vector<std::wstring> parts;
    bool usesCmdParam = false;
    if (type & kRunCommandBit) {
        parts.push_back(runCommand(record));
        usesCmdParam = true;
    }
    if (type & kKeyCommandBit) {
        parts.push_back(keyCommand(record));
        usesCmdParam = true;
    }
    if (type & kHardCommandBit) {
        if (type & kBrightnessStepBit) {
            parts.push_back((type & kBrightnessUpBit) ? L"brightness one step up"
                                                      : L"brightness one step down");
        } else {
            find(FindingKind::hardwareWithoutBrightness,
                 L"a hardware command without the brightness bit 0x10 does nothing");
            parts.push_back(L"nothing (hardware command)");
        }
    }
    if (type & kOtherCommandBit) {
        if (type == kEjectDisc) {
            parts.push_back(L"eject the disc");
        } else {
            find(FindingKind::otherCommandNotEject,
                 L"an other command does something only as exactly 0x801 (eject)");
            parts.push_back(L"nothing (other command)");
        }
    }
    if (parts.empty()) {
        find(FindingKind::noCommand, L"dwCmdType " + hex(type) + L" builds no command");
        return L"nothing";
    }
    if (!usesCmdParam && record.CmdParam[0] != L'\0') {
        find(FindingKind::cmdParamUnused, L"CmdParam is not used by these commands");
    }
    std::wstring text;
    for (const std::wstring& part : parts) {
        text += (text.empty() ? L"" : L"; ") + part;
    }
    return text;
}

} // namespace tablecheck

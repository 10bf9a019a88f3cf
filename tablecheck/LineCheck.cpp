#include "LineCheck.h"

#include "CheckText.h"

namespace tablecheck {

namespace {

const wchar_t* const kButtonFieldNames[] = {L"name", L"button code", L"usage page", L"usage"};
const wchar_t* const kRecordFieldNames[] = {L"OSType",        L"reserved",       L"Condition",
                                            L"ConditionMode", L"ConditionParam", L"delay",
                                            L"dwCmdType",     L"CmdParam"};

} // namespace

void LineChecker::dropped(const LineVerdict& verdict) {
    const std::wstring record = verdict.record == LineVerdict::kNoRecord
                                    ? std::wstring()
                                    : L"record " + std::to_wstring(verdict.record + 1) + L": ";
    switch (verdict.fault) {
    case LineFault::empty:
        find(FindingKind::lineDropped, L"an empty line: Zapper drops it");
        break;
    case LineFault::unclosedQuote:
        find(FindingKind::lineDropped,
             record + L"a quote without its closing quote: Zapper drops the line");
        break;
    case LineFault::noRecord:
        find(FindingKind::lineDropped,
             L"no command record after the four button fields: Zapper drops the line");
        break;
    case LineFault::conditionParamTooLong:
        find(FindingKind::lineDropped,
             record + L"ConditionParam has " +
                 std::to_wstring(fields_.records[verdict.record][kConditionParamField].size()) +
                 L" characters, over its capacity of " + std::to_wstring(kConditionParamChars - 1) +
                 L": Zapper drops the line");
        break;
    case LineFault::cmdParamTooLong:
        find(FindingKind::lineDropped,
             record + L"CmdParam has " +
                 std::to_wstring(fields_.records[verdict.record][kCmdParamField].size()) +
                 L" characters, over its capacity of " + std::to_wstring(kCmdParamChars - 1) +
                 L": Zapper drops the line");
        break;
    case LineFault::noMemory:
    case LineFault::none:
        break;
    }
}

void LineChecker::checkNumber(const std::wstring& field, const std::wstring& what) {
    if (!isPlainHex(field)) {
        find(FindingKind::numberNotHex, what + L" " + quoted(field) +
                                            L" is not hexadecimal: Zapper reads " +
                                            hex(readHexField(field)));
    }
}

void LineChecker::checkButton(const ButtonInfo& button) {
    for (size_t i = kCodeField; i < kButtonFields; ++i) {
        checkNumber(fields_.button[i], kButtonFieldNames[i]);
    }
    const HidCollection* collection = nullptr;
    for (const HidCollection& known : kRegisteredCollections) {
        if (isCollection(button.usagePage, button.usage, known)) {
            collection = &known;
        }
    }
    if (!collection) {
        find(FindingKind::unknownCollection,
             L"usage page " + hex(button.usagePage, 4) + L" with usage " + hex(button.usage, 4) +
                 L" is no collection Zapper receives: the line never runs");
    } else if (button.buttonCode == 0 || button.buttonCode > largestButtonCode(*collection)) {
        find(FindingKind::codeNeverArrives,
             L"button code " + hex(button.buttonCode) + L" never arrives on this collection" +
                 L" (codes 0x1 to " + hex(largestButtonCode(*collection)) +
                 L"): the line never runs");
    }
}

void LineChecker::checkRecord(size_t index, const CmdInfo& record) {
    const auto& raw = fields_.records[index];
    const std::wstring label = L"record " + std::to_wstring(index + 1) + L" ";
    for (size_t i = 0; i < kRecordFields; ++i) {
        if (i != kConditionParamField && i != kCmdParamField) {
            checkNumber(raw[i], label + kRecordFieldNames[i]);
        }
    }
    if (record.OSType & ~kOsConditionBit) {
        find(FindingKind::unknownOSTypeBits,
             label + L"OSType has unknown bits " + hex(record.OSType & ~kOsConditionBit));
    }
    const DWORD classes = record.Condition & kConditionClassBits;
    DWORD conditionBits = kConditionClassBits;
    conditionBits |= (classes & kMediaConditionBit) ? kMediaTestBits : 0;
    conditionBits |= (classes & kApplicationConditionBit) ? kWindowTestBits : 0;
    conditionBits |= (classes & kInstantTVConditionBit) ? kInstantTVStateBits : 0;
    if (record.Condition & ~conditionBits) {
        find(FindingKind::unknownConditionBits,
             label + L"Condition has unknown bits " + hex(record.Condition & ~conditionBits));
    }
    const DWORD type = record.dwCmdType;
    DWORD typeBits = kCommandClassBits;
    typeBits |= (type & kKeyCommandBit) ? kHoldKeyBit : 0;
    typeBits |= (type & kHardCommandBit)
                    ? kBrightnessStepBit | ((type & kBrightnessStepBit) ? kBrightnessUpBit : 0)
                    : 0;
    typeBits |= (type == kRunWithoutActivation || type == kEjectDisc) ? 0x1 : 0;
    if (type & ~typeBits) {
        find(FindingKind::unknownCmdTypeBits,
             label + L"dwCmdType has unknown bits " + hex(type & ~typeBits));
    }

    // Only the first record's condition decides; a later record's condition fields are
    // read by nothing but a run command's Rozuroz IV search.
    if (index == 0) {
        say(L"    when   " + condition(record));
    } else {
        const DWORD runReads =
            (type & kRunCommandBit) ? (kInstantTVConditionBit | kInstantTVActiveBit) : 0;
        if (record.OSType != 0 || record.ConditionMode != 0 || record.ConditionParam[0] != L'\0' ||
            (record.Condition & ~runReads) != 0) {
            find(FindingKind::laterRecordCondition,
                 label + L"has condition fields, but only the first record's condition "
                         L"is ever tested");
        }
    }
    std::wstring text = L"    do     ";
    if (record.delay > kMaxRecordDelayMs) {
        text += L"after " + std::to_wstring(kMaxRecordDelayMs) + L" ms, ";
        find(FindingKind::delayOverCap,
             label + L"delay " + std::to_wstring(record.delay) + L" ms is over Zapper's " +
                 L"limit of " + std::to_wstring(kMaxRecordDelayMs) + L" ms: Zapper caps it and " +
                 L"waits " + std::to_wstring(kMaxRecordDelayMs) +
                 L" ms, while it handles no other button");
    } else if (record.delay != 0) {
        text += L"after " + std::to_wstring(record.delay) + L" ms, ";
        if (record.delay >= kLongDelayMs) {
            find(FindingKind::longDelay, label + L"waits " + std::to_wstring(record.delay) +
                                             L" ms, while Zapper handles no other button");
        }
    }
    say(text + commands(record));
}

std::unique_ptr<ButtonInfo> LineChecker::run(bool& contentsSelect) {
    if (value_.type != REG_SZ && value_.type != REG_EXPAND_SZ) {
        find(FindingKind::notAString, L"not a string value: Zapper reads its bytes as text");
    }
    const std::wstring line = valueText(value_);
    say(value_.name + L"  " + line);
    const LineVerdict split = splitButtonLine(line, fields_);
    contentsSelect = ::lstrcmpiW(fields_.button[kNameField].c_str(), kContentsSelectName) == 0;
    auto button = std::make_unique<ButtonInfo>();
    const LineVerdict verdict = readButtonLine(line, *button);
    if (verdict.fault != LineFault::none) {
        dropped(split.fault != LineFault::none ? split : verdict);
        return nullptr;
    }
    say(L"    button " + hex(button->usagePage, 4) + L"/" + hex(button->usage, 4) + L" code " +
        hex(button->buttonCode, 4) +
        (contentsSelect ? L" (skipped on machines listed in ConfigInfo.ini)" : L""));
    checkButton(*button);
    for (size_t i = 0; i < button->cmdInfoList.size(); ++i) {
        checkRecord(i, *button->cmdInfoList[i]);
    }
    return button;
}

Section describeLine(const Value& value) {
    Section section;
    LineChecker checker(value, section);
    bool contentsSelect = false;
    (void)checker.run(contentsSelect);
    return section;
}

} // namespace tablecheck

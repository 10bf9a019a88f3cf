#include "LineCheck.h"

#include "CheckText.h"
#include "LineText.h"
#include "RawReport.h"
#include "RecordCheck.h"
#include "TableRules.h"

namespace tablecheck {

namespace {

const wchar_t* const kButtonFieldNames[] = {L"name", L"button code", L"usage page", L"usage"};
const wchar_t* const kRecordFieldNames[] = {L"OSType",        L"reserved",       L"Condition",
                                            L"ConditionMode", L"ConditionParam", L"delay",
                                            L"dwCmdType",     L"CmdParam"};

class LineChecker {
public:
    LineChecker(const Value& value, LineFacts& facts) : value_(value), facts_(facts) {}

    void run() {
        if (value_.type != REG_SZ && value_.type != REG_EXPAND_SZ) {
            find(FindingKind::notAString, L"not a string value: Zapper reads its bytes as text");
        }
        facts_.text = valueText(value_);
        const LineVerdict split = splitButtonLine(facts_.text, fields_);
        facts_.name = fields_.button[kNameField];
        facts_.buttonCode = readHexField(fields_.button[kCodeField]);
        facts_.usagePage = readHexField(fields_.button[kPageField]);
        facts_.usage = readHexField(fields_.button[kUsageField]);
        facts_.contentsSelect = isContentsSelectLine(facts_.text);
        auto line = std::make_unique<ButtonInfo>();
        const LineVerdict verdict = readButtonLine(facts_.text, *line);
        if (verdict.fault != LineFault::none) {
            dropped(split.fault != LineFault::none ? split : verdict);
            return;
        }
        checkButton(*line);
        for (size_t i = 0; i < line->cmdInfoList.size(); ++i) {
            const CmdInfo& record = *line->cmdInfoList[i];
            RecordFacts recordFacts;
            recordFacts.conditionClasses = record.Condition & kConditionClassBits;
            recordFacts.commandClasses = record.dwCmdType & kCommandClassBits;
            if (recordFacts.commandClasses & kRunCommandBit) {
                recordFacts.alternatives = readRunAlternatives(record.CmdParam);
            }
            checkRecord(i, record, recordFacts);
            facts_.records.push_back(std::move(recordFacts));
        }
        facts_.line = std::move(line);
    }

private:
    void find(FindingKind kind, const std::wstring& message) {
        facts_.findings.push_back(makeFinding(kind, value_.where, message));
    }

    void dropped(const LineVerdict& verdict) {
        facts_.drop.fault = verdict.fault;
        facts_.drop.record = verdict.record;
        if (verdict.fault == LineFault::conditionParamTooLong) {
            facts_.drop.length = fields_.records[verdict.record][kConditionParamField].size();
        } else if (verdict.fault == LineFault::cmdParamTooLong) {
            facts_.drop.length = fields_.records[verdict.record][kCmdParamField].size();
        }
        if (verdict.fault != LineFault::noMemory) {
            find(FindingKind::lineDropped, dropText(facts_.drop) + L": Zapper drops the line");
        }
    }

    void checkNumber(const std::wstring& field, const std::wstring& what) {
        if (!isPlainHex(field)) {
            find(FindingKind::numberNotHex, what + L" " + quoted(field) +
                                                L" is not hexadecimal: Zapper reads " +
                                                hex(readHexField(field)));
        }
    }

    void checkButton(const ButtonInfo& button) {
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
                 L"usage page " + hex(button.usagePage, 4) + L" with usage " +
                     hex(button.usage, 4) +
                     L" is no collection Zapper receives: the line never runs");
        } else if (button.buttonCode == 0 || button.buttonCode > largestButtonCode(*collection)) {
            find(FindingKind::codeNeverArrives,
                 L"button code " + hex(button.buttonCode) +
                     L" never arrives on this collection (codes 0x1 to " +
                     hex(largestButtonCode(*collection)) + L"): the line never runs");
        }
    }

    void checkRecord(size_t index, const CmdInfo& record, const RecordFacts& facts) {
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
        DWORD conditionBits = kConditionClassBits;
        conditionBits |= (facts.conditionClasses & kMediaConditionBit) ? kMediaTestBits : 0;
        conditionBits |= (facts.conditionClasses & kApplicationConditionBit) ? kWindowTestBits : 0;
        conditionBits |=
            (facts.conditionClasses & kInstantTVConditionBit) ? kInstantTVStateBits : 0;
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

        const FindingSink sink = [this](FindingKind kind, const std::wstring& message) {
            find(kind, message);
        };
        // Only the first record's condition decides; a later record's condition fields are
        // read by nothing but a run command's Rozuroz IV search.
        if (index == 0) {
            checkCondition(record, sink);
        } else {
            const DWORD runReads = (facts.commandClasses & kRunCommandBit)
                                       ? (kInstantTVConditionBit | kInstantTVActiveBit)
                                       : 0;
            if (record.OSType != 0 || record.ConditionMode != 0 ||
                record.ConditionParam[0] != L'\0' || (record.Condition & ~runReads) != 0) {
                find(FindingKind::laterRecordCondition,
                     label + L"has condition fields, but only the first record's condition "
                             L"is ever tested");
            }
        }
        if (record.delay > kMaxRecordDelayMs) {
            find(FindingKind::delayOverCap,
                 label + L"delay " + std::to_wstring(record.delay) + L" ms is over Zapper's " +
                     L"limit of " + std::to_wstring(kMaxRecordDelayMs) +
                     L" ms: Zapper caps it and waits " + std::to_wstring(kMaxRecordDelayMs) +
                     L" ms, while it handles no other button");
        } else if (record.delay >= kLongDelayMs) {
            find(FindingKind::longDelay, label + L"waits " + std::to_wstring(record.delay) +
                                             L" ms, while Zapper handles no other button");
        }
        checkCommands(record, facts, sink);
    }

    const Value& value_;
    LineFacts& facts_;
    LineFields fields_;
};

} // namespace

LineFacts checkLine(const Value& value) {
    LineFacts facts;
    LineChecker(value, facts).run();
    return facts;
}

std::vector<std::wstring> listingLines(const Value& value, const LineFacts& facts) {
    std::vector<std::wstring> lines = {value.name + L"  " + facts.text};
    if (!facts.kept()) {
        return lines;
    }
    lines.push_back(
        L"    " + buttonText(*facts.line) +
        (facts.contentsSelect ? L" (skipped on machines listed in ConfigInfo.ini)" : L""));
    for (size_t i = 0; i < facts.records.size(); ++i) {
        const CmdInfo& record = *facts.line->cmdInfoList[i];
        if (i == 0) {
            lines.push_back(L"    when   " + conditionText(record));
        }
        lines.push_back(L"    do     " + recordText(record, facts.records[i]));
    }
    return lines;
}

} // namespace tablecheck

/*
 * Checks one registry value as a button line. LineChecker splits the text into raw fields and also
 * reads it as the loader does. A dropped line gets one drop finding, while a kept line has its
 * button and each record checked, with facts kept per record. When a line has findings and its
 * field count is off, judgeFieldCount rereads trial copies with one field put in or taken out,
 * each through a nested LineChecker that does not judge again, and puts one finding naming the
 * mistake in place of the cascade. listingLines renders the facts for the listing.
 */
#include "LineCheck.h"

#include "CheckText.h"
#include "LineText.h"
#include "RawReport.h"
#include "RecordCheck.h"
#include "TableRules.h"

#include <algorithm>

namespace tablecheck {

namespace {

// Every field of a line, the button's and the records', as the field reader splits it.
std::vector<std::wstring> allFields(const std::wstring& line) {
    // Each readField call advances position. Reading stops at the first field the reader fails on,
    // so any fields after an unreadable one are not counted.
    std::vector<std::wstring> fields;
    const Context reader;
    size_t position = 0;
    while (position < line.size()) {
        std::wstring field;
        if (FAILED(reader.readField(line, position, field))) {
            break;
        }
        fields.push_back(field);
    }
    return fields;
}

// Fields joined into a line again, a field that holds the separator in quotes.
std::wstring joinFields(const std::vector<std::wstring>& fields) {
    // Only a field that contains a comma is passed through quoted; every other field comes back as
    // it was split.
    std::wstring line;
    for (size_t i = 0; i < fields.size(); ++i) {
        const bool quote = fields[i].find(L',') != std::wstring::npos;
        line += (i == 0 ? L"" : L",") + (quote ? quoted(fields[i]) : fields[i]);
    }
    return line;
}

// A field by its place among all fields of a line: "CODE", "record 2 MODE".
std::wstring fieldLabel(size_t index) {
    if (index < kButtonFields) {
        return kButtonFieldNames[index];
    }
    const size_t inRecords = index - kButtonFields;
    return L"record " + std::to_wstring(inRecords / kRecordFields + 1) + L" " +
           kRecordFieldNames[inRecords % kRecordFields];
}

// How bad a line's findings are: errors before warnings.
size_t weight(const std::vector<Finding>& findings) {
    // Any error outweighs up to 999 warnings. One error and two warnings weigh 1002 and five
    // warnings weigh 5, so a mending that removes an error wins even when it adds warnings.
    constexpr size_t kErrorWeight = 1000;
    size_t total = 0;
    for (const Finding& finding : findings) {
        total += finding.severity == Finding::Severity::error ? kErrorWeight : 1;
    }
    return total;
}

// One pass over one value. run fills fields_, and the later checks read raw text and lengths from
// it, so run must come first.
class LineChecker {
public:
    // `judgeFieldCount`: whether a field too few or too many is looked for; a trial reading of
    // a mended line does not look again.
    LineChecker(const Value& value, LineFacts& facts, bool judgeFieldCount)
        : value_(value), facts_(facts), judgeFieldCount_(judgeFieldCount) {}

    void run() {
        if (value_.type != REG_SZ && value_.type != REG_EXPAND_SZ) {
            find(FindingKind::notAString,
                 L"not a string value (REG_SZ): Zapper reads its bytes as text");
        }
        facts_.text = valueText(value_);
        // The raw split supplies the facts' NAME and numbers as typed, even for a line the loader
        // drops.
        const LineVerdict split = splitButtonLine(facts_.text, fields_);
        facts_.name = fields_.button[kNameField];
        facts_.buttonCode = readHexField(fields_.button[kCodeField]);
        facts_.usagePage = readHexField(fields_.button[kPageField]);
        facts_.usage = readHexField(fields_.button[kUsageField]);
        facts_.contentsSelect = isContentsSelectLine(facts_.text);
        auto line = std::make_unique<ButtonInfo>();
        // The loader's own reading decides whether the line is kept; when it fails, the split's
        // fault is reported in preference, and the verdict's fault only when the split found none.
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
            // Run alternatives are read only for records whose command classes include a run
            // command.
            if (recordFacts.commandClasses & kRunCommandBit) {
                recordFacts.alternatives = readRunAlternatives(record.CmdParam);
            }
            checkRecord(i, record, recordFacts);
            facts_.records.push_back(std::move(recordFacts));
        }
        // Moving the unique_ptr leaves the ButtonInfo where it is, so the record references taken
        // above stay valid.
        facts_.line = std::move(line);
        // Comes last because it judges the findings gathered above and may replace them; trial
        // readings pass false, so mending never nests.
        if (judgeFieldCount_) {
            judgeFieldCount();
        }
    }

private:
    void find(FindingKind kind, const std::wstring& message) {
        facts_.findings.push_back(makeFinding(kind, value_.where, message));
    }

    // The fault, its record and, for a text that is too long, the raw length from fields_ go into
    // the drop, which makes kept() false. A noMemory drop gets no finding. When the value was
    // already found not to be a string, the drop is added to that finding instead of becoming a
    // second one.
    void dropped(const LineVerdict& verdict) {
        facts_.drop.fault = verdict.fault;
        facts_.drop.record = verdict.record;
        if (verdict.fault == LineFault::conditionParamTooLong) {
            facts_.drop.length = fields_.records[verdict.record][kConditionParamField].size();
        } else if (verdict.fault == LineFault::cmdParamTooLong) {
            facts_.drop.length = fields_.records[verdict.record][kCmdParamField].size();
        }
        const wchar_t* fix = L"";
        switch (verdict.fault) {
        case LineFault::unclosedQuote:
            fix = L"; close the quote";
            break;
        case LineFault::conditionParamTooLong:
        case LineFault::cmdParamTooLong:
            fix = L"; shorten it";
            break;
        default:
            break;
        }
        if (verdict.fault == LineFault::noMemory) {
            return;
        }
        if (!facts_.findings.empty() && facts_.findings.back().kind == FindingKind::notAString) {
            // The bytes of another type make no line: one mistake, told once.
            facts_.findings.back().message += L", and drops the line (" + dropText(facts_.drop) +
                                              L"); write the line as a string";
            return;
        }
        find(FindingKind::lineDropped, dropText(facts_.drop) + L": Zapper drops the line" + fix);
    }

    // False, with the finding, when the field is not a hexadecimal number.
    bool checkNumber(const std::wstring& field, const std::wstring& what) {
        if (isPlainHex(field)) {
            return true;
        }
        const std::wstring read = tableNumber(readHexField(field));
        find(FindingKind::numberNotHex, what + L" " + quoted(field) +
                                            L" is not a hexadecimal number: Zapper reads " + read +
                                            L"; write it in hexadecimal digits only");
        return false;
    }

    void checkButton(const ButtonInfo& button) {
        bool numbers = true;
        for (size_t i = kCodeField; i < kButtonFields; ++i) {
            // checkNumber stands before && so it runs for every field, and each bad number gets
            // its own finding. The loop starts at kCodeField because NAME is no number.
            numbers = checkNumber(fields_.button[i], kButtonFieldNames[i]) && numbers;
        }
        if (!numbers) {
            return; // what the collection would be follows from the misread number
        }
        const HidCollection* collection = nullptr;
        // The loop does not stop at a match, so a later matching entry replaces an earlier one.
        for (const HidCollection& known : kRegisteredCollections) {
            if (isCollection(button.usagePage, button.usage, known)) {
                collection = &known;
            }
        }
        if (!collection) {
            find(FindingKind::unknownCollection,
                 L"PAGE " + tableNumber(button.usagePage) + L" with USAGE " +
                     tableNumber(button.usage) +
                     L" is no collection Zapper receives: the line never runs. PAGE,USAGE is " +
                     collectionsText());
        } else if (button.buttonCode == 0 || button.buttonCode > largestButtonCode(*collection)) {
            find(FindingKind::codeNeverArrives,
                 L"CODE " + tableNumber(button.buttonCode) + L" never arrives on " +
                     collectionName(button.usagePage, button.usage) + L" (CODE 1 to " +
                     tableNumber(largestButtonCode(*collection)) + L"): the line never runs");
        }
    }

    void checkRecord(size_t index, const CmdInfo& record, const RecordFacts& facts) {
        const auto& raw = fields_.records[index];
        const std::wstring label = L"record " + std::to_wstring(index + 1) + L" ";
        bool hex[kRecordFields] = {};
        for (size_t i = 0; i < kRecordFields; ++i) {
            // The two parameter fields are text, so they count as read and are never checked as
            // numbers.
            hex[i] = i == kConditionParamField || i == kCmdParamField ||
                     checkNumber(raw[i], label + kRecordFieldNames[i]);
        }
        if (hex[kOSTypeField] && (record.OSType & ~kOsConditionBit)) {
            find(FindingKind::unknownOSTypeBits, label + L"OSTYPE " + tableNumber(record.OSType) +
                                                     L" means nothing: OSTYPE is 0 or " +
                                                     tableNumber(kOsConditionBit));
        }
        const FindingSink sink = [this](FindingKind kind, const std::wstring& message) {
            find(kind, message);
        };
        // A misread number is one mistake: what follows from the number read is not another.
        if (hex[kConditionField] && index == 0) {
            checkConditionBits(record, label, sink);
        }
        const DWORD type = record.dwCmdType;
        // Builds the set of bits the command type may carry: the class bits always, the hold bit
        // only with a key command, the brightness step bit only with a hardware command, the up
        // bit only with the step bit, and bit 0x1 only for the two exact types. A key command with
        // kHoldKeyBit is thus known, while the same bit on a run command is not.
        DWORD typeBits = kCommandClassBits;
        typeBits |= (type & kKeyCommandBit) ? kHoldKeyBit : 0;
        typeBits |= (type & kHardCommandBit)
                        ? kBrightnessStepBit | ((type & kBrightnessStepBit) ? kBrightnessUpBit : 0)
                        : 0;
        typeBits |= (type == kRunWithoutActivation || type == kEjectDisc) ? 0x1 : 0;
        const bool typeKnown = (type & ~typeBits) == 0;
        if (hex[kCmdTypeField] && !typeKnown) {
            find(FindingKind::unknownCmdTypeBits, label + L"CMDTYPE " + tableNumber(type) +
                                                      L" is no command: CMDTYPE is " +
                                                      commandTypesText());
        }

        // Only the first record's condition decides; a later record's condition fields are
        // read by nothing but a run command's Rozuroz IV search.
        if (index == 0) {
            if (hex[kConditionField] && hex[kConditionModeField]) {
                checkCondition(record, sink);
            }
        } else {
            // A later record of a run command may carry only kInstantTVConditionBit and
            // kInstantTVActiveBit in its condition, which runText reads. Every other later record
            // must leave all its condition fields zero or empty.
            const DWORD runReads = (facts.commandClasses & kRunCommandBit)
                                       ? (kInstantTVConditionBit | kInstantTVActiveBit)
                                       : 0;
            if (record.OSType != 0 || record.ConditionMode != 0 ||
                record.ConditionParam[0] != L'\0' || (record.Condition & ~runReads) != 0) {
                find(FindingKind::laterRecordCondition,
                     label + L"has a condition, but only the first record's condition is ever "
                             L"tested: write 0,0,0,0, in its OSTYPE, RESERVED, CONDITION and "
                             L"MODE, and leave its CONDITIONPARAM empty");
            }
        }
        // The cap is tested first, so a delay over kMaxRecordDelayMs gets only delayOverCap, and
        // longDelay covers delays from kLongDelayMs up to the cap.
        if (hex[kDelayField] && record.delay > kMaxRecordDelayMs) {
            find(FindingKind::delayOverCap,
                 label + L"DELAY " + tableNumber(record.delay) + L" (" +
                     std::to_wstring(record.delay) + L" ms) is over the limit of " +
                     tableNumber(kMaxRecordDelayMs) + L" (" + std::to_wstring(kMaxRecordDelayMs) +
                     L" ms): Zapper caps it and waits " + std::to_wstring(kMaxRecordDelayMs) +
                     L" ms, while it handles no other button");
        } else if (hex[kDelayField] && record.delay >= kLongDelayMs) {
            find(FindingKind::longDelay, label + L"waits " + std::to_wstring(record.delay) +
                                             L" ms, while Zapper handles no other button");
        }
        if (hex[kCmdTypeField] && typeKnown) {
            checkCommands(record, facts, sink);
        }
    }

    // A field too few or too many shifts every field after it, and the line's findings are
    // then the cascade of one mistake: this names the mistake instead, where one field put in
    // or taken out makes the line read cleanly, or at least better.
    void judgeFieldCount() {
        const std::vector<std::wstring> fields = allFields(facts_.text);
        // A line with no findings is never touched, and neither is one with no record fields at
        // all.
        if (fields.size() <= kButtonFields || facts_.findings.empty()) {
            return;
        }
        // The remainder shows how the last record falls short. kRecordFields - 1 fields means one
        // field is missing somewhere, a single field means one field too many, and any other
        // nonzero count means fields missing at the end. A remainder of 0 leaves the findings as
        // they are.
        const size_t lastRecordFields = (fields.size() - kButtonFields) % kRecordFields;
        if (lastRecordFields == kRecordFields - 1) {
            mendOneField(fields, true);
        } else if (lastRecordFields == 1) {
            mendOneField(fields, false);
        } else if (lastRecordFields != 0) {
            // Fields missing at the end of the last record read as empty: say which.
            const size_t record = (fields.size() - kButtonFields) / kRecordFields + 1;
            std::vector<std::wstring> missing;
            for (size_t i = lastRecordFields; i < kRecordFields; ++i) {
                missing.push_back(kRecordFieldNames[i]);
            }
            facts_.findings.clear();
            find(FindingKind::missingField, L"record " + std::to_wstring(record) +
                                                L" ends after its " +
                                                kRecordFieldNames[lastRecordFields - 1] + L": " +
                                                spokenList(missing, L" and ") + L" are missing");
        }
    }

    // Tries each place for one field more (`insert`) or one field less, and keeps the best
    // reading when it is better than the line's own.
    void mendOneField(const std::vector<std::wstring>& fields, bool insert) {
        struct Trial {
            size_t place;
            std::wstring line;
            std::vector<Finding> findings;
        };
        std::vector<Trial> best;
        // Starts at the line's own weight, so only trials strictly better than the unmended line
        // are kept, and all trials that tie for the best are gathered together.
        size_t bestWeight = weight(facts_.findings);
        const size_t places = insert ? fields.size() + 1 : fields.size();
        for (size_t place = 0; place < places; ++place) {
            std::vector<std::wstring> mended = fields;
            if (insert) {
                // A first field cannot be empty: the reader would take the next one for it.
                mended.insert(mended.begin() + place, place == 0 ? L"x" : L"");
            } else {
                mended.erase(mended.begin() + place);
            }
            Trial trial{place, joinFields(mended), {}};
            LineFacts read;
            // Each trial is a fresh string value with the same name and place, read without
            // judging its field count, so a trial never mends again.
            LineChecker(stringValue(value_.name, trial.line, value_.where), read, false).run();
            trial.findings = read.findings;
            const size_t trialWeight = weight(trial.findings);
            if (trialWeight < bestWeight) {
                best.clear();
                bestWeight = trialWeight;
            }
            if (trialWeight == bestWeight && trialWeight < weight(facts_.findings)) {
                best.push_back(std::move(trial));
            }
        }
        if (best.empty()) {
            return;
        }
        // Of mendings that read equally well, the likelier: one that keeps the line's NAME,
        // and one that takes out an empty field.
        const auto unlikely = [&](const Trial& trial) {
            // Changing the first field, the NAME, scores 2, and taking out a non-empty field
            // scores 1. Taking out an empty field at place 5 scores 0, while taking out a
            // non-empty first field scores 3; only the lowest-scoring trials survive.
            return (trial.place == 0 ? 2 : 0) + (!insert && !fields[trial.place].empty() ? 1 : 0);
        };
        int likeliest = unlikely(best.front());
        for (const Trial& trial : best) {
            likeliest = std::min(likeliest, unlikely(trial));
        }
        best.erase(std::remove_if(best.begin(), best.end(),
                                  [&](const Trial& trial) { return unlikely(trial) > likeliest; }),
                   best.end());
        bool oneReading = true;
        std::vector<std::wstring> labels;
        for (const Trial& trial : best) {
            if (trial.line == best.front().line && !labels.empty()) {
                continue; // the same mending at another of two equal fields
            }
            // Stays true only while every surviving trial yields the same line text.
            oneReading = oneReading && trial.line == best.front().line;
            // An inserted field is named by its own place. A removed field is named by the field
            // before it, since the extra field came after that one, or by the line's start for
            // place 0.
            const std::wstring label = insert
                                           ? fieldLabel(trial.place)
                                           : (trial.place == 0 ? std::wstring(L"the line's start")
                                                               : fieldLabel(trial.place - 1));
            if (std::find(labels.begin(), labels.end(), label) == labels.end()) {
                labels.push_back(label);
            }
        }
        facts_.findings.clear();
        // A single reading that only takes out the last field, when that field is empty, is told
        // as a trailing comma.
        const bool lastAndEmpty = !insert && oneReading && best.back().place == fields.size() - 1 &&
                                  fields.back().empty();
        if (insert) {
            find(FindingKind::missingField,
                 (labels.size() == 1 ? labels.front()
                                     : L"a field (" + spokenList(labels, L" or ") + L")") +
                     L" is missing: every field after it is read one place early; add it");
        } else if (lastAndEmpty) {
            find(FindingKind::trailingComma,
                 L"the line ends in a comma, which adds a record of empty fields: remove it");
        } else {
            find(FindingKind::extraField,
                 L"one field too many after " + spokenList(labels, L" or ") +
                     L": every field after it is read one place late; remove it");
        }
        // The mistakes the mended line still has are mistakes of their own.
        if (oneReading) {
            // Only an unambiguous mending passes on its remaining findings.
            for (const Finding& finding : best.front().findings) {
                facts_.findings.push_back(finding);
            }
        }
    }

    const Value& value_;
    LineFacts& facts_;
    bool judgeFieldCount_;
    LineFields fields_;
};

} // namespace

LineFacts checkLine(const Value& value) {
    LineFacts facts;
    LineChecker(value, facts, true).run();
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
        // Only the first record's condition decides, so "when" is written once, before the first
        // "do".
        if (i == 0) {
            lines.push_back(L"    when   " + conditionText(record));
        }
        lines.push_back(L"    do     " + recordText(record, facts.records[i]));
    }
    return lines;
}

} // namespace tablecheck

/*
 * Turns a checked line's numbers, collections, drop reasons, conditions and commands into the
 * plain text of the listing and the findings. conditionText joins one text per condition class of
 * the first record with ", and", since all must hold. recordText joins one text per command class
 * with "; ", after an optional delay. Each class text reads only its own bits and parameter field.
 */
#include "LineText.h"

#include "CheckText.h"
#include "DeviceId.h"
#include "KeyNames.h"
#include "RawReport.h"
#include "TableRules.h"
#include "WindowTexts.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tablecheck {

namespace {

std::wstring mediaText(const CmdInfo& record) {
    // With kBluRay set, the other disc bits are skipped. A negated test lists the discs, joined by
    // commas, as ones none of which may be present; a plain test joins them with "or".
    const DWORD tests = record.Condition & kMediaTestBits;
    const bool negated = record.ConditionMode == kConditionNegated;
    std::vector<std::wstring> discs;
    if (tests & kBluRay) {
        discs.push_back(L"a Blu-ray disc"); // the other bits are not looked at
    } else {
        const std::pair<DWORD, const wchar_t*> kinds[] = {
            {kHdDvd, L"an HD DVD"},
            {kHdDvdRecording, L"an HD DVD recording"},
            {kDvdVideo, L"a DVD-Video disc"},
            {kDvdVideoRecording, L"a DVD video recording"}};
        for (const auto& kind : kinds) {
            if (tests & kind.first) {
                discs.push_back(kind.second);
            }
        }
    }
    if (discs.empty()) {
        // Negating a test of no discs holds whenever there is an optical drive, while the plain
        // test never holds.
        return negated ? L"the machine has an optical drive" : L"never (no disc bits)";
    }
    return negated ? L"the first optical drive holds none of: " + joined(discs, L", ")
                   : L"the first optical drive holds " + joined(discs, L" or ");
}

std::wstring windowText(const CmdInfo& record) {
    WindowTexts texts;
    // A parameter that cannot be split makes every window test fail, so the condition never holds.
    if (FAILED(readWindowTexts(record.ConditionParam, texts))) {
        return L"never (CONDITIONPARAM has a quote without its closing quote)";
    }
    const bool negated = record.ConditionMode == kConditionNegated;
    const std::wstring no = negated ? L"not " : L"";
    const std::wstring window = windowName(texts.className, texts.title);
    // Each set bit adds one test, and the tests are joined with "or"; a negated mode negates each
    // test. Class tests use the class alone, while existence and state tests name both the class
    // and the title.
    std::vector<std::wstring> tests;
    if (record.Condition & kForegroundClass) {
        tests.push_back(L"the window in front is " + no + L"of class " + quoted(texts.className));
    }
    if (record.Condition & kParentClass) {
        tests.push_back(L"the window in front has " + std::wstring(negated ? L"no " : L"a ") +
                        L"parent of class " + quoted(texts.className));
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
    return tests.empty() ? L"never (no window bits)" : joined(tests, L" or ");
}

std::wstring instantTVText(const CmdInfo& record) {
    const std::pair<DWORD, const wchar_t*> states[] = {
        {kNoInstantTVBit, L"there is no Rozuroz IV"},
        {kInstantTVInactiveBit, L"Rozuroz IV is not active"},
        {kInstantTVActiveBit, L"Rozuroz IV is active"}};
    std::vector<std::wstring> texts;
    for (const auto& state : states) {
        if (record.Condition & state.first) {
            texts.push_back(state.second);
        }
    }
    return texts.empty() ? L"never (no Rozuroz IV state bits)" : joined(texts, L" or ");
}

std::wstring deviceText(const CmdInfo& record) {
    DeviceId device;
    // A parameter not in the VID_xxxx&PID_yyyy form names no device, so the condition never holds.
    if (!readDeviceId(record.ConditionParam, device)) {
        return L"never (CONDITIONPARAM names no device as VID_xxxx&PID_yyyy)";
    }
    return record.ConditionMode == kConditionNegated
               ? L"the button does not come from the device " + deviceIdText(device) +
                     L" (a wake-up code or notification comes from none)"
               : L"the button comes from the device " + deviceIdText(device);
}

// The program a run command starts, as Zapper finds it.
std::wstring programText(const std::wstring& name) {
    if (name.empty()) {
        return L"nothing";
    }
    // Only the four named programs are described specially; any other name is looked up under App
    // Paths.
    if (name == kStartpadProgram || name == kTunerdeskProgram) {
        return name + L" from Zapper's folder";
    }
    if (name == kDvdPlayerProgram) {
        return L"the DVD player " + name + L", where its registry names it";
    }
    if (name == kVerdantProgram) {
        return L"the power-saving utility " + name;
    }
    return name + L" as registered under App Paths";
}

std::wstring runText(const CmdInfo& record, const RunAlternatives& alternatives) {
    // No readable alternative means CMDPARAM holds a quote left open.
    if (alternatives.readable.empty()) {
        return L"start nothing (CMDPARAM has a quote without its closing quote)";
    }
    const bool instantTV = (record.Condition & kInstantTVConditionBit) != 0;
    // With both the class bit and kInstantTVActiveBit, every program gets the service id and runs
    // only while active; the class bit alone marks a search.
    const bool serviceId = instantTV && (record.Condition & kInstantTVActiveBit);
    std::vector<std::wstring> programs;
    for (const RunAlternative& alternative : alternatives.readable) {
        std::wstring what = programText(alternative.executable);
        if (!alternative.arguments.empty()) {
            what += L" with " + quoted(alternative.arguments);
        }
        if (serviceId) {
            what += L" and the Rozuroz IV service id";
        }
        programs.push_back(what);
    }
    std::wstring text = L"run " + joined(programs, L", else ");
    // Several alternatives are tried in order, and the first installed one runs.
    if (programs.size() > 1) {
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

std::wstring keyText(const CmdInfo& record) {
    // setCmdInfo takes a non-const pointer, so it is given a copy; its result is ignored because
    // it accepts every record.
    CmdInfo copy = record;
    KeyCommand command;
    (void)command.setCmdInfo(&copy); // takes every record
    const std::wstring keys = chordsText(command);
    if (keys.empty()) {
        return L"send no key";
    }
    if (record.dwCmdType & kHoldKeyBit) {
        return L"hold " + keys + L" down while the button is held";
    }
    return L"press " + keys;
}

} // namespace

// Table numbers are written with plainHex, unlike buttonText, which uses hex with a width of 4.
std::wstring tableNumber(DWORD value) {
    return plainHex(value);
}

std::wstring collectionName(DWORD usagePage, DWORD usage) {
    if (isCollection(usagePage, usage, kVendorRemote)) {
        return L"the Media Center buttons";
    }
    if (isCollection(usagePage, usage, kConsumerControl)) {
        return L"the consumer controls";
    }
    if (isCollection(usagePage, usage, kVendorButtons)) {
        return L"the maker's buttons";
    }
    // A page and usage of no known collection give an empty name, which callers print as it is.
    return std::wstring();
}

std::wstring collectionsText() {
    std::vector<std::wstring> collections;
    for (const HidCollection& collection : kRegisteredCollections) {
        collections.push_back(tableNumber(collection.usagePage) + L"," +
                              tableNumber(collection.usage) + L" (" +
                              collectionName(collection.usagePage, collection.usage) + L")");
    }
    return spokenList(collections, L" or ");
}

std::wstring dropText(const LineDrop& drop) {
    // The record is numbered from 1 and named only when the reader met the fault inside a record.
    const std::wstring record = drop.record == LineVerdict::kNoRecord
                                    ? std::wstring()
                                    : L"record " + std::to_wstring(drop.record + 1) + L": ";
    switch (drop.fault) {
    case LineFault::empty:
        return L"an empty line";
    case LineFault::unclosedQuote:
        return record + L"a quote without its closing quote";
    case LineFault::noRecord:
        return L"only NAME, CODE, PAGE and USAGE, and no record of eight fields after them";
    case LineFault::conditionParamTooLong:
        return record + L"CONDITIONPARAM has " + std::to_wstring(drop.length) +
               L" characters, over the limit of " + std::to_wstring(kConditionParamChars - 1);
    case LineFault::cmdParamTooLong:
        return record + L"CMDPARAM has " + std::to_wstring(drop.length) +
               L" characters, over the limit of " + std::to_wstring(kCmdParamChars - 1);
    case LineFault::noMemory:
        return L"no memory for it";
    case LineFault::none:
        break;
    }
    return std::wstring();
}

std::wstring windowName(const std::wstring& className, const std::wstring& title) {
    // Each part is left out when its text is empty, so a class and a title that are both empty
    // give just "a window".
    return L"a window" + (className.empty() ? L"" : L" of class " + quoted(className)) +
           (title.empty() ? L"" : L" titled " + quoted(title));
}

std::wstring buttonText(const ButtonInfo& button) {
    return L"button " + hex(button.usagePage, 4) + L"/" + hex(button.usage, 4) + L" code " +
           hex(button.buttonCode, 4);
}

std::wstring conditionText(const CmdInfo& first) {
    const DWORD classes = first.Condition & kConditionClassBits;
    std::vector<std::wstring> parts;
    if (classes & kMediaConditionBit) {
        parts.push_back(mediaText(first));
    }
    if (classes & kApplicationConditionBit) {
        parts.push_back(windowText(first));
    }
    if (classes & kInstantTVConditionBit) {
        parts.push_back(instantTVText(first));
    }
    if (classes & kDeviceConditionBit) {
        parts.push_back(deviceText(first));
    }
    // With no condition class bit set, the record always applies.
    return parts.empty() ? L"always" : joined(parts, L", and ");
}

std::wstring recordText(const CmdInfo& record, const RecordFacts& facts) {
    std::wstring delay;
    // A zero delay is not shown. Any other delay is shown capped at kMaxRecordDelayMs, the wait
    // the delayOverCap finding describes.
    if (record.delay != 0) {
        delay = L"after " + std::to_wstring(std::min(record.delay, kMaxRecordDelayMs)) + L" ms, ";
    }
    const DWORD type = record.dwCmdType;
    std::vector<std::wstring> parts;
    if (facts.commandClasses & kRunCommandBit) {
        parts.push_back(runText(record, facts.alternatives));
    }
    if (facts.commandClasses & kKeyCommandBit) {
        parts.push_back(keyText(record));
    }
    if (facts.commandClasses & kHardCommandBit) {
        // A hardware command without the step bit does nothing; with it, the up bit picks the
        // direction.
        parts.push_back(!(type & kBrightnessStepBit) ? L"nothing (hardware command)"
                        : (type & kBrightnessUpBit)  ? L"brightness one step up"
                                                     : L"brightness one step down");
    }
    if (facts.commandClasses & kOtherCommandBit) {
        // Among other commands, only the exact kEjectDisc type does anything.
        parts.push_back(type == kEjectDisc ? L"eject the disc" : L"nothing (other command)");
    }
    return delay + (parts.empty() ? L"nothing" : joined(parts, L"; "));
}

} // namespace tablecheck

/*
 * Decides which line of the button table answers one button event. walkButtonTable compares each
 * line's button with the event in table order and asks a LineWalker about each candidate's first
 * record only. recordConditionHolds builds one condition object per selected bit and answers 0 at
 * the first that fails.
 */
#include "LineMatch.h"

#include "Conditions.h"

bool isHoldKey(const CmdInfo* record) noexcept {
    return record && (record->dwCmdType & kKeyCommandBit) && (record->dwCmdType & kHoldKeyBit);
}

int recordConditionHolds(CmdInfo* record, SysBridgeHelper* bridge, const DeviceId* device,
                         ConditionWitness* witness) {
    if (!record) {
        return 0;
    }
    // Only both fields zero take this shortcut; a record with OSType bits but no Condition bits
    // still ends at the final 1, because the OS block never rejects.
    if (record->OSType == 0 && record->Condition == 0) {
        return 1;
    }
    if (record->OSType & kOsConditionBit) {
        // Attached, never asked: the operating system does not restrict a line.
        OsCondition os;
        (void)os.setCmdInfo(record); // takes every record
    }
    if (record->Condition & kMediaConditionBit) {
        MediaCondition media;
        media.setWitness(witness);
        (void)media.setCmdInfo(record); // takes every record; its tests read the bits
        if (media.isMatch() == 0) {
            return 0;
        }
    }
    if (record->Condition & kApplicationConditionBit) {
        ApplicationCondition application;
        application.setWitness(witness);
        // Here and for the device, a record that setCmdInfo refuses fails the condition, while the
        // disc and Rozuroz IV tests drop that result.
        if (application.setCmdInfo(record) != S_OK || application.isMatch() == 0) {
            return 0;
        }
    }
    if (record->Condition & kInstantTVConditionBit) {
        InstantTVCondition instantTV(bridge);
        instantTV.setWitness(witness);
        (void)instantTV.setCmdInfo(record); // takes every record; its tests read the bits
        if (instantTV.isMatch() == 0) {
            return 0;
        }
    }
    if (record->Condition & kDeviceConditionBit) {
        DeviceCondition sender(device);
        sender.setWitness(witness);
        if (sender.setCmdInfo(record) != S_OK || sender.isMatch() == 0) {
            return 0;
        }
    }
    return 1;
}

HRESULT walkButtonTable(const ButtonTable& table, const ButtonEvent& event, bool released,
                        LineWalker& walker, size_t& matched) {
    // Example: with candidates at positions 2 and 5 and a press, a failing condition at 2 passes
    // the walk on to 5; with a release, 2 alone decides.
    for (size_t position = 0; position < table.size(); ++position) {
        const ButtonInfo& line = *table[position];
        if (line.usagePage != event.usagePage || line.usage != event.usage ||
            line.buttonCode != event.buttonCode) {
            continue;
        }
        // An empty record list yields null, which the walker receives as is.
        CmdInfo* first = line.cmdInfoList.empty() ? nullptr : line.cmdInfoList.front().get();
        // A release runs only a hold line; the first candidate decides.
        if (released && (!first || !walker.repeats(first))) {
            walker.verdict(position, CandidateVerdict::releaseStops);
            return kReleaseNotRepeated;
        }
        if (walker.conditionHolds(first) == 1) {
            walker.verdict(position, CandidateVerdict::runs);
            // matched is written only on S_OK.
            matched = position;
            return S_OK;
        }
        walker.verdict(position, CandidateVerdict::conditionFails);
    }
    return kNoMatchingLine;
}

bool releaseOfLastPress(const ButtonEvent& lastPress, ButtonEvent& event) noexcept {
    // A buttonCode of 0 marks that no press is kept. The release's own button code is not
    // compared; the copy gives it the press's code and every other field.
    if (lastPress.buttonCode == 0 || event.usagePage != lastPress.usagePage ||
        event.reportId != lastPress.reportId || event.usage != lastPress.usage) {
        return false;
    }
    event = lastPress;
    return true;
}

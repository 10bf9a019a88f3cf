// The walk of the button table for one event, apart from the window: which lines answer the
// button, in table order, and which of them runs. The dispatcher runs the line it finds; the
// table checker explains the same walk line by line.
#pragma once

#include "DeviceId.h"
#include "Model.h"

#include <cstddef>

class SysBridgeHelper;
struct ConditionWitness;

// Result codes of the walk.
constexpr HRESULT kReleaseNotRepeated = 0x4000FF01; // a release of a line that does not repeat
constexpr HRESULT kNoMatchingLine = 0x4000FF04;

// A record that a release runs again: a key command with the hold bit.
[[nodiscard]] bool isHoldKey(const CmdInfo* record) noexcept;

// Whether the condition of a (first) record holds: the classes its bits select, asked in the
// order disc, window, Rozuroz IV, device, stopping at the first that does not hold. A record
// without condition bits always holds. `device`: the ids of the device that sent the event,
// null for an event no device sent. `witness`, when given, receives what the conditions saw.
[[nodiscard]] int recordConditionHolds(CmdInfo* record, SysBridgeHelper* bridge,
                                       const DeviceId* device, ConditionWitness* witness = nullptr);

// What became of one candidate line (a line whose button equals the event's) in the walk.
enum class CandidateVerdict {
    runs,           // the first candidate whose first record's condition holds
    conditionFails, // its first record's condition does not hold: the walk goes on
    releaseStops,   // a release met a line that does not repeat: nothing runs
};

// What the walk asks about a candidate's first record (null for a line without records), and
// hears of each candidate's verdict.
class LineWalker {
public:
    virtual ~LineWalker() = default;
    [[nodiscard]] virtual int repeats(CmdInfo* first) = 0;
    [[nodiscard]] virtual int conditionHolds(CmdInfo* first) = 0;
    virtual void verdict(size_t position, CandidateVerdict verdict) {
        (void)position;
        (void)verdict;
    }
};

// Walks `table` for `event` from its head: S_OK with the position of the line that runs in
// `matched`, kReleaseNotRepeated when a release meets a line that does not repeat (the first
// candidate decides), kNoMatchingLine at the end of the table.
[[nodiscard]] HRESULT walkButtonTable(const ButtonTable& table, const ButtonEvent& event,
                                      bool released, LineWalker& walker, size_t& matched);

// A release stands for the last press of the same collection and report id: true, with
// `event` made that press, when it does.
[[nodiscard]] bool releaseOfLastPress(const ButtonEvent& lastPress, ButtonEvent& event) noexcept;

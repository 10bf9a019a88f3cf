// Button matching and the command queue: the first line whose button matches and whose
// first record's condition holds runs its records, in order, until a command fails.
#include "ZapperDlg.h"

#include "Conditions.h"
#include "DebugLog.h"
#include "DebugOutput.h"
#include "HardCommand.h"
#include "KeyCommand.h"
#include "OtherCommand.h"
#include "RunCommand.h"
#include "Waits.h"

#include <cwchar>
#include <new>

// Records run only when a line matched; any other result of the search, such as
// kReleaseNotRepeated or kNoMatchingLine, is returned unchanged.
HRESULT CZapperDlg::executeCommand(ButtonEvent event) {
    LOG_SCOPE(L"CZapperDlg::executeCommand");
    ButtonInfo* matched = nullptr;
    const HRESULT result = getMatchedButtonInfo(event, matched);
    if (result != S_OK) {
        return result;
    }
    return execCmdInfoList(matched->cmdInfoList);
}

HRESULT CZapperDlg::getMatchedButtonInfo(const ButtonEvent& event, ButtonInfo*& matched) {
    LOG_SCOPE(L"CZapperDlg::getMatchedButtonInfo");
    LOG_INF(L" ev Page:0x%04lx, Usage:0x%04lx, Button:0x%04lx\n",
            static_cast<unsigned long>(event.usagePage), static_cast<unsigned long>(event.usage),
            static_cast<unsigned long>(event.buttonCode));
    // Lines are tried in table order, so an earlier line for the same button shadows a later one
    // whose condition also holds; a line whose first record's condition fails lets the search go
    // on.
    for (const auto& line : buttonTable_) {
        if (line->usagePage != event.usagePage || line->usage != event.usage ||
            line->buttonCode != event.buttonCode) {
            continue;
        }
        // A line without records has no first record: on a release it ends the search, otherwise
        // matchingCondition returns 0 for it and the next line is tried.
        CmdInfo* first = line->cmdInfoList.empty() ? nullptr : line->cmdInfoList.front().get();
        // A release runs only a hold line; the first candidate decides.
        if (released_ == 1 && (!first || !isRepeatButton(first))) {
            return kReleaseNotRepeated;
        }
        if (matchingCondition(first) == 1) {
            matched = line.get();
            return S_OK;
        }
    }
    return kNoMatchingLine;
}

int CZapperDlg::matchingCondition(CmdInfo* cmdInfo) {
    LOG_SCOPE(L"CZapperDlg::matchingCondition");
    if (!cmdInfo) {
        return 0;
    }
    LOG_INF(L"OSType is: 0x%04lx,Condition is:0x%04lx", cmdInfo->OSType, cmdInfo->Condition);
    // With neither an OS type nor any condition bit, the line holds without building a test.
    if (cmdInfo->OSType == 0 && cmdInfo->Condition == 0) {
        return 1;
    }
    if (cmdInfo->OSType & kOsConditionBit) {
        // Attached, never asked: the operating system does not restrict a line.
        OsCondition os;
        (void)os.setCmdInfo(cmdInfo); // takes every record
    }
    if (cmdInfo->Condition & kMediaConditionBit) {
        MediaCondition media;
        (void)media.setCmdInfo(cmdInfo); // takes every record; its tests read the bits
        if (media.isMatch() == 0) {
            return 0;
        }
    }
    if (cmdInfo->Condition & kApplicationConditionBit) {
        ApplicationCondition application;
        // A condition text that cannot be split fails this test, unlike the media and InstantTV
        // tests, whose setCmdInfo result is ignored.
        if (application.setCmdInfo(cmdInfo) != S_OK || application.isMatch() == 0) {
            return 0;
        }
    }
    if (cmdInfo->Condition & kInstantTVConditionBit) {
        InstantTVCondition instantTV(&bridge_);
        (void)instantTV.setCmdInfo(cmdInfo); // takes every record; its tests read the bits
        if (instantTV.isMatch() == 0) {
            return 0;
        }
    }
    // Every tested bit that is set has held; a record selecting none of the media, window or
    // InstantTV tests also ends here with 1.
    return 1;
}

int CZapperDlg::isRepeatButton(CmdInfo* cmdInfo) {
    // 1 only when both the key-command and hold bits are set; a null record gives 0.
    const int repeat =
        cmdInfo && (cmdInfo->dwCmdType & kKeyCommandBit) && (cmdInfo->dwCmdType & kHoldKeyBit) ? 1
                                                                                               : 0;
    wchar_t text[64] = {};
    // Writing at most 63 characters into a zeroed 64-character buffer keeps its last element as
    // the terminating zero even when _snwprintf truncates.
    _snwprintf(text, 63, L"isRepeatButton = %d, %d", repeat,
               cmdInfo ? static_cast<int>(cmdInfo->dwCmdType) : 0);
    writeDebugOutput(text);
    return repeat;
}

// The whole queue is built before any command runs, so a null slot or a failed allocation returns
// before anything executes, and commands already queued are freed with the vector.
HRESULT CZapperDlg::execCmdInfoList(const std::vector<std::unique_ptr<CmdInfo>>& records) {
    LOG_SCOPE(L"CZapperDlg::execCmdInfoList");
    std::vector<std::unique_ptr<Command>> queue;
    auto append = [&](Command* command, CmdInfo* record) {
        if (!command) {
            return false;
        }
        // A command judges its record when it runs; the queue takes it whatever it says here.
        (void)command->setCmdInfo(record);
        queue.emplace_back(command);
        return true;
    };
    for (const auto& slot : records) {
        CmdInfo* record = slot.get();
        if (!record) {
            LOG_ERROR_CODE(kEmptyRecordSlot);
            return kEmptyRecordSlot;
        }
        LOG_INF(L"dwCmdType is  :0x%04lx", record->dwCmdType);
        // A record yields one command per type bit it sets, in the order Run, Key, Hard, Other,
        // all sharing that record; a record with none yields nothing. Once an allocation fails,
        // the && skips the later appends.
        bool built = true;
        if (record->dwCmdType & kRunCommandBit) {
            LOG_INF(L"Run   Command IN");
            built = built && append(new (std::nothrow) RunCommand(m_hWnd, &bridge_), record);
        }
        if (record->dwCmdType & kKeyCommandBit) {
            // Written into the record before the key command takes it, so that command sees
            // whether it is a hold key and whether the event was a release.
            record->isRepeat = isRepeatButton(record);
            record->released = released_;
            built = built && append(new (std::nothrow) KeyCommand, record);
        }
        if (record->dwCmdType & kHardCommandBit) {
            built = built && append(new (std::nothrow) HardCommand(&bridge_), record);
        }
        if (record->dwCmdType & kOtherCommandBit) {
            built = built && append(new (std::nothrow) OtherCommand(m_hWnd), record);
        }
        if (!built) {
            LOG_ERROR_CODE(kCommandNotAllocated);
            return kCommandNotAllocated;
        }
    }
    LOG_INF(L"execCmdQ IN");
    return execCmdQ(queue);
}

// An empty queue returns S_OK; the first command whose execute returns 0 stops the queue with
// kCommandFailed, and the commands after it never run.
HRESULT CZapperDlg::execCmdQ(const std::vector<std::unique_ptr<Command>>& queue) {
    LOG_SCOPE(L"CZapperDlg::execCmdQ");
    for (const auto& command : queue) {
        const CmdInfo* record = command->cmdInfo();
        // The delay belongs to the record: it is slept before each of its commands.
        if (record && record->delay != 0) {
            // A record with two type bits therefore waits its delay twice, once before each of its
            // commands.
            pauseFor(record->delay);
        }
        LOG_INF(L"execute start");
        if (command->execute() == 0) {
            return kCommandFailed;
        }
    }
    return S_OK;
}

// Button matching and the command queue: the first line whose button matches and whose
// first record's condition holds (the walk in LineMatch.h) runs its records, in order, until
// a command fails.
#include "ZapperDlg.h"

#include "DebugLog.h"
#include "DebugOutput.h"
#include "HardCommand.h"
#include "KeyCommand.h"
#include "LineMatch.h"
#include "OtherCommand.h"
#include "RunCommand.h"
#include "Waits.h"

#include <cwchar>
#include <new>

HRESULT CZapperDlg::executeCommand(ButtonEvent event) {
    LOG_SCOPE(L"CZapperDlg::executeCommand");
    ButtonInfo* matched = nullptr;
    const HRESULT result = getMatchedButtonInfo(event, matched);
    if (result != S_OK) {
        return result;
    }
    return execCmdInfoList(matched->cmdInfoList);
}

namespace {

// The dispatcher's side of the walk: its own tests of a record, with their log texts.
class DispatchWalker : public LineWalker {
public:
    explicit DispatchWalker(CZapperDlg& dialog) : dialog_(dialog) {}
    int repeats(CmdInfo* first) override { return CZapperDlg::isRepeatButton(first); }
    int conditionHolds(CmdInfo* first) override { return dialog_.matchingCondition(first); }

private:
    CZapperDlg& dialog_;
};

} // namespace

HRESULT CZapperDlg::getMatchedButtonInfo(const ButtonEvent& event, ButtonInfo*& matched) {
    LOG_SCOPE(L"CZapperDlg::getMatchedButtonInfo");
    LOG_INF(L" ev Page:0x%04lx, Usage:0x%04lx, Button:0x%04lx\n",
            static_cast<unsigned long>(event.usagePage), static_cast<unsigned long>(event.usage),
            static_cast<unsigned long>(event.buttonCode));
    DispatchWalker walker(*this);
    size_t position = 0;
    const HRESULT result = walkButtonTable(buttonTable_, event, released_ == 1, walker, position);
    if (result == S_OK) {
        matched = buttonTable_[position].get();
        // The line that runs, by the names the table gives it, so that whoever reads the log
        // can find it in the table.
        LOG_INF(L"Line %s\\%s (%s) runs", matched->setName.c_str(), matched->valueName.c_str(),
                matched->name.c_str());
    }
    return result;
}

int CZapperDlg::matchingCondition(CmdInfo* cmdInfo) {
    LOG_SCOPE(L"CZapperDlg::matchingCondition");
    if (!cmdInfo) {
        return 0;
    }
    LOG_INF(L"OSType is: 0x%04lx,Condition is:0x%04lx", cmdInfo->OSType, cmdInfo->Condition);
    return recordConditionHolds(cmdInfo, &bridge_, inputDeviceId_ ? &*inputDeviceId_ : nullptr);
}

int CZapperDlg::isRepeatButton(CmdInfo* cmdInfo) {
    const int repeat = isHoldKey(cmdInfo) ? 1 : 0;
    wchar_t text[64] = {};
    _snwprintf(text, 63, L"isRepeatButton = %d, %d", repeat,
               cmdInfo ? static_cast<int>(cmdInfo->dwCmdType) : 0);
    writeDebugOutput(text);
    return repeat;
}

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
        bool built = true;
        if (record->dwCmdType & kRunCommandBit) {
            LOG_INF(L"Run   Command IN");
            built = built && append(new (std::nothrow) RunCommand(m_hWnd, &bridge_), record);
        }
        if (record->dwCmdType & kKeyCommandBit) {
            record->isRepeat = isRepeatButton(record);
            record->released = released_;
            auto* key = new (std::nothrow) KeyCommand;
            if (key) {
                key->keepHeldKeysIn(&heldKeys_, inputDevice_);
            }
            built = built && append(key, record);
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

HRESULT CZapperDlg::execCmdQ(const std::vector<std::unique_ptr<Command>>& queue) {
    LOG_SCOPE(L"CZapperDlg::execCmdQ");
    for (const auto& command : queue) {
        const CmdInfo* record = command->cmdInfo();
        // The delay belongs to the record: it is slept before each of its commands.
        if (record && record->delay != 0) {
            DWORD delay = record->delay;
            if (delay > kMaxRecordDelayMs) {
                LOG_ERR(L"delay %u ms is above %u ms: waiting %u ms", static_cast<unsigned>(delay),
                        static_cast<unsigned>(kMaxRecordDelayMs),
                        static_cast<unsigned>(kMaxRecordDelayMs));
                delay = kMaxRecordDelayMs;
            }
            pauseFor(delay);
        }
        LOG_INF(L"execute start");
        if (command->execute() == 0) {
            return kCommandFailed;
        }
    }
    return S_OK;
}

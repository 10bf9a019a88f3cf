/*
 * Asks the hardware library for the firmware's Rozuroz IV error code at each check, and matches it
 * against the state bits set in the record's Condition field. Any one set bit whose state holds is
 * enough for a match.
 */
#include "Conditions.h"

#include "BridgeCall.h"
#include "DebugLog.h"
#include "SysBridgeHelper.h"

HRESULT InstantTVCondition::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    if (!cmdInfo) {
        return kConditionNoRecord;
    }
    cmdInfo_ = cmdInfo;
    return S_OK;
}

int InstantTVCondition::isMatch() {
    if (!cmdInfo_ || !bridge_) {
        return 0;
    }
    // Both stay 0 when the library lacks the call, so only the active bit can then match.
    WORD errorCode = 0;
    WORD serviceId = 0;
    if (bridge_->SYSBRIDGE_GetInstantTVParam) {
        callBridge(bridge_->SYSBRIDGE_GetInstantTVParam, &errorCode, &serviceId);
    }
    if (witness_) {
        witness_->instantTVAsked = true;
        witness_->bridgeAnswers = bridge_->SYSBRIDGE_GetInstantTVParam != nullptr;
        witness_->errorCode = errorCode;
        witness_->serviceId = serviceId;
    }
    LOG_INF(L"[Zapper] Get Rozuroz IV event from BIOS, ErrorCode: 0x%04x; Service ID: 0x%04x\n",
            errorCode, serviceId);
    // The bits are tested in the order none, inactive, active, and the first that holds returns.
    // The three states exclude one another, so the order changes only which line is logged.
    const DWORD bits = cmdInfo_->Condition;
    if ((bits & kNoInstantTVBit) && errorCode == kNoInstantTV) {
        LOG_INF(L"Rozuroz IV condition is match: no Rozuroz IV\n");
        return 1;
    }
    if ((bits & kInstantTVInactiveBit) && errorCode == kInstantTVInactive) {
        LOG_INF(L"Rozuroz IV condition is match: Rozuroz IV is not active\n");
        return 1;
    }
    if ((bits & kInstantTVActiveBit) && errorCode != kNoInstantTV &&
        errorCode != kInstantTVInactive) {
        LOG_INF(L" Rozuroz IV condition is match: Rozuroz IV is active\n");
        return 1;
    }
    return 0;
}

/*
 * Compares the ids of the device that sent the event with the ids read from the record's text.
 * setCmdInfo reads the text once, and isMatch compares at each check.
 */
#include "Conditions.h"

HRESULT DeviceCondition::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    if (!cmdInfo) {
        return kConditionNoRecord;
    }
    cmdInfo_ = cmdInfo;
    readable_ = readDeviceId(cmdInfo->ConditionParam, wanted_);
    return readable_ ? S_OK : kDeviceIdUnreadable;
}

int DeviceCondition::isMatch() {
    if (!cmdInfo_ || !readable_) {
        return 0; // also when negated
    }
    if (witness_) {
        witness_->deviceAsked = true;
        witness_->deviceKnown = device_ != nullptr;
        witness_->device = device_ ? *device_ : DeviceId();
    }
    const bool sentByWanted = device_ && *device_ == wanted_;
    // Negation flips only the comparison: a record whose text was unreadable has already returned
    // 0 above.
    return cmdInfo_->ConditionMode == kConditionNegated ? !sentByWanted : sentByWanted;
}

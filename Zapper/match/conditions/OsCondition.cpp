/*
 * Stores the record without checking it, since isMatch never reads it.
 */
#include "Conditions.h"

HRESULT OsCondition::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    cmdInfo_ = cmdInfo;
    return S_OK;
}

#include "PltSvcSim.h"

#include <algorithm>

namespace pltsim {

Controller Controller::open() noexcept {
    Controller controller;
    controller.openError_ = controller.device_.open(PLTSIM_CONTROL_PATH);
    return controller;
}

DWORD Controller::reset() const noexcept {
    return device_.control(SIM_IOCTL_RESET, nullptr, 0, nullptr, 0);
}

DWORD Controller::setAnswer(const Answer& answer) const noexcept {
    const PLTSIM_ANSWER record{answer.function, answer.item,       answer.status,
                               answer.value,    answer.callStatus, answer.byteCount};
    return device_.control(PLTSIM_IOCTL_SET_ANSWER, &record, sizeof record, nullptr, 0);
}

DWORD Controller::setPresent(bool present) const noexcept {
    const ULONG value = present ? 1 : 0;
    return device_.control(SIM_IOCTL_SET_PRESENT, &value, sizeof value, nullptr, 0);
}

DWORD Controller::readLog(Log& log) const noexcept {
    PLTSIM_LOG raw{};
    DWORD returned = 0;
    const DWORD error =
        device_.control(PLTSIM_IOCTL_GET_LOG, nullptr, 0, &raw, sizeof raw, &returned);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (returned != sizeof raw) {
        return ERROR_INVALID_DATA;
    }
    log.openCount = raw.openCount;
    log.requestCount = raw.requestCount;
    log.opens.clear();
    for (ULONG i = 0; i < std::min<ULONG>(raw.openCount, PLTSIM_MAX_OPENS); ++i) {
        const PLTSIM_OPEN& open = raw.opens[i];
        log.opens.push_back({open.accessShown != 0, open.desiredAccess, open.shareAccess});
    }
    log.requests.clear();
    for (ULONG i = 0; i < std::min<ULONG>(raw.requestCount, PLTSIM_MAX_REQUESTS); ++i) {
        const PLTSIM_REQUEST& request = raw.requests[i];
        Request entry;
        if (request.open > 0 && request.open <= log.opens.size()) {
            entry.openMode = log.opens[request.open - 1];
        }
        entry.code = request.code;
        entry.inLength = request.inLength;
        entry.outLength = request.outLength;
        std::copy(std::begin(request.words), std::end(request.words), entry.words.begin());
        log.requests.push_back(entry);
    }
    return ERROR_SUCCESS;
}

} // namespace pltsim

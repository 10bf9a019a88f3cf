#include "LcdSim.h"

#include <ntddvdeo.h>

namespace lcdsim {

Client Client::open() noexcept {
    Client client;
    // The object is returned even when the open fails; callers check valid() and read openError().
    client.openError_ = client.device_.open(LCDSIM_PUBLIC_PATH);
    return client;
}

DWORD Client::querySupported(std::vector<std::uint8_t>& levels) const noexcept {
    // The buffer holds LCDSIM_MAX_LEVELS bytes, the most SET_LEVELS accepts, so a too-small buffer
    // can only come from a scripted state.
    std::uint8_t buffer[LCDSIM_MAX_LEVELS] = {};
    DWORD returned = 0;
    const DWORD error = device_.control(IOCTL_VIDEO_QUERY_SUPPORTED_BRIGHTNESS, nullptr, 0, buffer,
                                        sizeof buffer, &returned);
    if (error == ERROR_SUCCESS) {
        // The count comes from the bytes the device reported; levels is left untouched on any
        // error.
        levels.assign(buffer, buffer + returned);
    }
    return error;
}

DWORD Client::queryCurrent(Brightness& current) const noexcept {
    DISPLAY_BRIGHTNESS record{};
    DWORD returned = 0;
    const DWORD error = device_.control(IOCTL_VIDEO_QUERY_DISPLAY_BRIGHTNESS, nullptr, 0, &record,
                                        sizeof record, &returned);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // An answer shorter than the full record is rejected instead of being read as zeros.
    if (returned != sizeof record) {
        return ERROR_INVALID_DATA;
    }
    current = {record.ucDisplayPolicy, record.ucACBrightness, record.ucDCBrightness};
    return ERROR_SUCCESS;
}

DWORD Client::set(const Brightness& record) const noexcept {
    const DISPLAY_BRIGHTNESS sent{record.policy, record.ac, record.dc};
    return device_.control(IOCTL_VIDEO_SET_DISPLAY_BRIGHTNESS, &sent, sizeof sent, nullptr, 0);
}

Controller Controller::open() noexcept {
    Controller controller;
    controller.openError_ = controller.device_.open(LCDSIM_CONTROL_PATH);
    return controller;
}

DWORD Controller::reset() const noexcept {
    return device_.control(SIM_IOCTL_RESET, nullptr, 0, nullptr, 0);
}

DWORD Controller::setLevels(const std::vector<std::uint8_t>& levels) const noexcept {
    // The vector's size is the level count; more than LCDSIM_MAX_LEVELS is refused by the device.
    return device_.control(LCDSIM_IOCTL_SET_LEVELS, levels.data(),
                           static_cast<DWORD>(levels.size()), nullptr, 0);
}

DWORD Controller::setCurrent(const Brightness& current) const noexcept {
    const LCDSIM_BRIGHTNESS record{current.policy, current.ac, current.dc};
    return device_.control(LCDSIM_IOCTL_SET_CURRENT, &record, sizeof record, nullptr, 0);
}

DWORD Controller::setFailure(Request request, LONG status) const noexcept {
    const LCDSIM_FAILURE failure{static_cast<ULONG>(request), status};
    return device_.control(LCDSIM_IOCTL_SET_FAILURE, &failure, sizeof failure, nullptr, 0);
}

DWORD Controller::setPresent(bool present) const noexcept {
    const ULONG value = present ? 1 : 0;
    return device_.control(SIM_IOCTL_SET_PRESENT, &value, sizeof value, nullptr, 0);
}

// Both answers are checked before state is written, so on any error the caller's State stays
// unchanged.
DWORD Controller::readState(State& state) const noexcept {
    SIM_INFO info{};
    DWORD returned = 0;
    DWORD error = device_.control(SIM_IOCTL_GET_INFO, nullptr, 0, &info, sizeof info, &returned);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    if (returned != sizeof info || info.version != SIM_INFO_VERSION) {
        return ERROR_INVALID_DATA;
    }
    LCDSIM_STATE lcd{};
    error = device_.control(LCDSIM_IOCTL_GET_STATE, nullptr, 0, &lcd, sizeof lcd, &returned);
    if (error != ERROR_SUCCESS) {
        return error;
    }
    // The level count is bounded before it is used to copy from lcd.levels.
    if (returned != sizeof lcd || lcd.levelCount > LCDSIM_MAX_LEVELS) {
        return ERROR_INVALID_DATA;
    }
    // The last byte is forced to zero so the string conversion stops within the array whatever the
    // device sent.
    info.image[SIM_NAME_SIZE - 1] = '\0';
    state.image = info.image;
    state.present = info.present != 0;
    state.levels.assign(lcd.levels, lcd.levels + lcd.levelCount);
    state.current = {lcd.current.policy, lcd.current.ac, lcd.current.dc};
    state.lastSet = {lcd.lastSet.policy, lcd.lastSet.ac, lcd.lastSet.dc};
    state.setCount = lcd.setCount;
    state.setRequests = lcd.setRequests;
    for (int i = 0; i < LCDSIM_REQUEST_COUNT; ++i) {
        state.failures[i] = lcd.failures[i];
    }
    return ERROR_SUCCESS;
}

} // namespace lcdsim

// The options Tunerdesk takes as its first argument, compared exactly and case-sensitively:
// Tunerdesk acts on them, the table checker names them for a run command of Tunerdesk.exe.
#pragma once

#include <cstddef>

enum TunerdeskOption : size_t {
    kGuideOption,
    kNaviOption,
    kRecordedOption,
    kPowerOption,
    kTvOption,
    kTunerdeskOptionCount,
};
constexpr const wchar_t* kTunerdeskOptions[kTunerdeskOptionCount] = {
    L"/Guide", L"/Navi", L"/Recorded", L"/Power", L"/tv"};

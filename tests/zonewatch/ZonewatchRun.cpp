/*
 * Registry helpers and fixture steps for running Zonewatch. readRegion fetches the "Region" value
 * through the 32-bit view the fixture uses, and regionData builds the bytes it is expected to
 * hold. SetUp and TearDown both call clean(), so no test sees values left by another. run()
 * deletes the previous run's logs first, so each test reads only what its own run wrote.
 */
#include "ZonewatchRun.h"

#include "RecorderLog.h"

#include <cstring>

using namespace testing_support;

std::optional<RegionValue> readRegion() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperKey, 0, KEY_READ | kZapperKeyView, &key) !=
        ERROR_SUCCESS) {
        return std::nullopt;
    }
    RegionValue value;
    DWORD size = 0;
    std::optional<RegionValue> result;
    // The first query passes null data and only learns the size. The second reads into a buffer of
    // exactly that size. If either query fails, result stays empty, and the key is still closed
    // below.
    if (::RegQueryValueExW(key, L"Region", nullptr, &value.type, nullptr, &size) == ERROR_SUCCESS) {
        value.data.resize(size);
        if (::RegQueryValueExW(key, L"Region", nullptr, &value.type, value.data.data(), &size) ==
            ERROR_SUCCESS) {
            result = value;
        }
    }
    ::RegCloseKey(key);
    return result;
}

std::vector<std::uint8_t> regionData(wchar_t region) {
    constexpr size_t kRegionBytes = 260;
    std::vector<std::uint8_t> data(kRegionBytes, 0);
    std::memcpy(data.data(), &region, sizeof region);
    return data;
}

void ZonewatchRun::SetUp() {
    clean();
    reg::setString(HKEY_LOCAL_MACHINE, kZapperKey, L"Other", L"kept", kZapperKeyView);
    ASSERT_TRUE(placeRecorder(tool_));
}

void ZonewatchRun::TearDown() {
    clean();
}

void ZonewatchRun::clean() {
    HKEY key = nullptr;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperKey, 0, KEY_SET_VALUE | kZapperKeyView, &key) ==
        ERROR_SUCCESS) {
        ::RegDeleteValueW(key, L"Region");
        ::RegDeleteValueW(key, L"Other");
        ::RegCloseKey(key);
    }
    // The key goes only when no other value or subkey is left in it, so anything outside the test
    // is kept.
    reg::deleteKeyIfEmpty(HKEY_LOCAL_MACHINE, kZapperKey, kZapperKeyView);
}

std::optional<DWORD> ZonewatchRun::run() {
    zonewatch_.clearLog();
    // Deleting the recorder's log makes recorderRecords count only the tool start of this run.
    std::filesystem::remove(tool_.wstring() + L".log");
    return zonewatch_.run(L"", kZonewatchRunMs);
}

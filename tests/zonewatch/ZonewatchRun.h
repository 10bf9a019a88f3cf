// The shipped Zonewatch.exe in a folder of its own with a recorder copy as FwQuery.exe beside
// it, and the "Region" value it writes (32-bit view, as a 32-bit program on this 64-bit prefix
// writes it). The key holds another value throughout, so that it is there for Zonewatch to
// open; both values go again afterwards, the key too when nothing else is in it.
#pragma once

#include "ProgramInstall.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

constexpr wchar_t kZapperKey[] = L"SOFTWARE\\Kestrel\\Zapper";
constexpr REGSAM kZapperKeyView = KEY_WOW64_32KEY;
constexpr DWORD kZonewatchRunMs = 30000;

struct RegionValue {
    DWORD type = REG_NONE;
    std::vector<std::uint8_t> data;
};

std::optional<RegionValue> readRegion();

// The value's data as Zonewatch writes it: the character, then zeros, 260 bytes in all.
std::vector<std::uint8_t> regionData(wchar_t region);

class ZonewatchRun : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    static void clean();

    // Runs Zonewatch with the tool's record forgotten; its exit code.
    std::optional<DWORD> run();

    ProgramInstall zonewatch_{L"Zonewatch.exe"};
    std::filesystem::path tool_ = zonewatch_.folder() / L"FwQuery.exe";
};

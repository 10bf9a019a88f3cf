// Process tests of the platform driver tools: each test scripts the platform driver stand-in,
// runs a tool as Windows runs it, and reads back what the driver received. The driver's state
// is global: these tests hold the "pltsvc" lock, and every test starts and ends with a reset.
#pragma once

#include "PltSvcSim.h"
#include "SimDeviceTest.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace drivertools_test {

constexpr LONG kStatusUnsuccessful = static_cast<LONG>(0xC0000001);
constexpr std::uint32_t kShareReadWrite = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr std::uint32_t kShareNone = 0;

class PlatformDriverTest : public SimDeviceTest<pltsim::Controller> {
protected:
    void script(const std::vector<pltsim::Answer>& answers) const;
    pltsim::Log log() const;

    // Runs a program of the build to its end; its exit code, nothing when it hung.
    static std::optional<DWORD> run(const wchar_t* program);

    // The driver received exactly these blocks, each as the platform driver's request (code,
    // a whole block in and out) through one open with the share mode `share`.
    void expectRequests(const std::vector<pltsim::Block>& blocks, std::uint32_t share) const;
};

} // namespace drivertools_test

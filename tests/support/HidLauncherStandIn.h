// The HID launcher service stand-in (sim/hidlauncher) as tests use it: started with a record
// in a folder of the test's, awaited until it watches the simulated launcher device, its
// record read back.
#pragma once

#include "TestSupport.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace hidlauncher_standin {

class Service {
public:
    // Starts hidlauncher.exe with `options` (for example L"--once --reply-hex 4F4B00"), its
    // record in `folder`; true once it watches the device.
    bool start(const std::filesystem::path& folder, const std::wstring& options = L"--once");
    // A service started with --once ends after the first report; false when it still runs.
    bool waitForExit(DWORD timeoutMs);
    void stop() { process_.terminate(); }

    std::vector<std::string> record() const;
    // The value of the first record line "key: value", or nothing.
    std::optional<std::string> value(const std::string& key) const;
    // The values of every record line "key: value", in the record's order.
    std::vector<std::string> values(const std::string& key) const;
    // Whether any record line begins with "key:".
    bool has(const std::string& key) const { return value(key).has_value(); }
    // The request exactly as the service read it, zero byte included.
    std::optional<std::vector<std::uint8_t>> requestBytes() const;

private:
    testing_support::ChildProcess process_;
    std::filesystem::path recordPath_;
};

// "73 77 00" as bytes.
std::vector<std::uint8_t> parseHexBytes(const std::string& text);

} // namespace hidlauncher_standin

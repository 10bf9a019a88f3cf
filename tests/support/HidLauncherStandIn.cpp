#include "HidLauncherStandIn.h"

#include <sstream>

using namespace testing_support;

namespace hidlauncher_standin {

namespace {
constexpr DWORD kReadyWithinMs = 15000;
}

bool Service::start(const std::filesystem::path& folder, const std::wstring& options) {
    recordPath_ = folder / L"hidlauncher.txt";
    std::error_code ignored;
    std::filesystem::remove(recordPath_, ignored);
    process_ = ChildProcess::start(binPath(L"hidlauncher.exe"),
                                   L"--record \"" + recordPath_.wstring() + L"\" " + options);
    return process_.started() &&
           waitUntil([this] { return has("ready") || !process_.running(); }, kReadyWithinMs) &&
           has("ready");
}

bool Service::waitForExit(DWORD timeoutMs) {
    return process_.wait(timeoutMs).has_value();
}

std::vector<std::string> Service::record() const {
    std::istringstream in(readFile(recordPath_));
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Service::values(const std::string& key) const {
    const std::string prefix = key + ":";
    std::vector<std::string> found;
    for (const std::string& line : record()) {
        if (line.rfind(prefix, 0) == 0) {
            found.push_back(line.size() > prefix.size() ? line.substr(prefix.size() + 1)
                                                        : std::string());
        }
    }
    return found;
}

std::optional<std::string> Service::value(const std::string& key) const {
    std::vector<std::string> found = values(key);
    if (found.empty()) {
        return std::nullopt;
    }
    return found.front();
}

std::optional<std::vector<std::uint8_t>> Service::requestBytes() const {
    const auto bytes = value("request bytes");
    if (!bytes) {
        return std::nullopt;
    }
    return parseHexBytes(*bytes);
}

std::vector<std::uint8_t> parseHexBytes(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::uint8_t> bytes;
    std::string pair;
    while (in >> pair) {
        bytes.push_back(static_cast<std::uint8_t>(std::stoul(pair, nullptr, 16)));
    }
    return bytes;
}

} // namespace hidlauncher_standin

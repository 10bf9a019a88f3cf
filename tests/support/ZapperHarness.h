// Runs a real Zapper.exe from a folder of its own, with the stand-in hardware library and
// whatever files a test puts beside it, and reads what the stand-ins recorded.
//
// Which Zapper.exe: by default the one built for tests, which is the shipped program's entry
// and libraries with pauses that return at once and are written to a file beside it (read
// with pauses()): a test neither waits out the start-up poll of the wake-up code nor a line's
// delays, and proves them from the record. The real-time test of each path, and the
// benchmarks, run the shipped program (ZapperBuild::Shipped).
#pragma once

#include "TestSupport.h"

#include <string>
#include <utility>
#include <vector>

constexpr wchar_t kZapperMachineRoot[] = L"SOFTWARE\\KESTREL\\Zapper";
// The machine's policies on the suite (64-bit view), which reset() removes with the table.
constexpr wchar_t kZapperPolicyRoot[] = L"SOFTWARE\\Policies\\KESTREL";

// The button table in the registry: the machine master (32-bit view) and the user copy, and
// the policy on it.
namespace zapper_registry {
void reset();
// Writes the master: "CurrentVersion" (when not empty), each set active by a value named
// like it, and its lines as values "Line1", "Line2", ... in order.
void writeMaster(const std::wstring& version,
                 const std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& sets);
} // namespace zapper_registry

enum class ZapperBuild {
    ForTests, // pauses written down and returned at once
    Shipped,  // the program as it ships: every pause waited out
};

class ZapperInstall {
public:
    // `withBridge`: put the stand-in SysBridge.dll beside Zapper.
    explicit ZapperInstall(bool withBridge = true, ZapperBuild build = ZapperBuild::ForTests);
    explicit ZapperInstall(ZapperBuild build) : ZapperInstall(true, build) {}
    ~ZapperInstall();

    const testing_support::TempFolder& folder() const { return folder_; }
    std::wstring program() const { return folder_.file(L"Zapper.exe"); }

    void bridgeScript(const std::string& entries) const;
    void machineTable(const std::string& ini) const;
    void debugLog(const std::string& entries) const;
    // Copies a build output (32-bit) beside Zapper under the given name.
    void addProgram(const std::wstring& builtName, const std::wstring& installedName) const;

    testing_support::ChildProcess start(const std::wstring& arguments = L"") const;
    // The running instance's window once its initialisation has ended, or null.
    static HWND waitUntilReady(DWORD timeoutMs);
    static HWND mainWindow();
    // Starts Zapper with "/exit" and waits for `running` to end; true when it ended.
    bool stop(testing_support::ChildProcess& running, DWORD timeoutMs = 15000) const;

    // The stand-in library's record, one call per line.
    std::vector<std::string> bridgeCalls() const;
    void clearBridgeCalls() const;
    bool waitForBridgeCall(const std::string& prefix, DWORD timeoutMs) const;
    // How many recorded calls begin with `prefix`.
    size_t countBridgeCalls(const std::string& prefix) const;

    // The pauses Zapper made, in milliseconds, in order (the build for tests only; the
    // shipped one writes none).
    std::vector<DWORD> pauses() const;
    void clearPauses() const;

private:
    testing_support::TempFolder folder_;
};

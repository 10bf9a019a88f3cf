#include "ZapperHarness.h"

#include "BridgeStandIn.h"
#include "PausesOnFile.h"

#include <sstream>

using namespace testing_support;

namespace zapper_registry {

void reset() {
    // Clears the machine master in the 32-bit view, the user copy under the same path in HKCU, and
    // the policy key in the 64-bit view, so no earlier test's table or policy remains.
    reg::deleteTree(HKEY_LOCAL_MACHINE, kZapperMachineRoot, KEY_WOW64_32KEY);
    reg::deleteTree(HKEY_CURRENT_USER, kZapperMachineRoot);
    reg::deleteTree(HKEY_LOCAL_MACHINE, kZapperPolicyRoot, KEY_WOW64_64KEY);
}

void writeMaster(const std::wstring& version,
                 const std::vector<std::pair<std::wstring, std::vector<std::wstring>>>& sets) {
    HKEY root = HKEY_LOCAL_MACHINE;
    HKEY key = nullptr;
    ::RegCreateKeyExW(root, kZapperMachineRoot, 0, nullptr, 0, KEY_ALL_ACCESS | KEY_WOW64_32KEY,
                      nullptr, &key, nullptr);
    ::RegCloseKey(key);
    if (!version.empty()) {
        reg::setString(root, kZapperMachineRoot, L"CurrentVersion", version, KEY_WOW64_32KEY);
    }
    for (const auto& [name, lines] : sets) {
        // Each set becomes a DWORD value 1 on the root and a subkey of the same name; e.g.
        // {L"Main", {a, b}} writes Main=1, then Main\Line1=a and Main\Line2=b.
        reg::setDword(root, kZapperMachineRoot, name, 1, KEY_WOW64_32KEY);
        const std::wstring path = std::wstring(kZapperMachineRoot) + L"\\" + name;
        for (size_t i = 0; i < lines.size(); ++i) {
            reg::setString(root, path, L"Line" + std::to_wstring(i + 1), lines[i], KEY_WOW64_32KEY);
        }
    }
}

} // namespace zapper_registry

ZapperInstall::ZapperInstall(bool withBridge, ZapperBuild build) {
    // Both builds are installed under the name Zapper.exe, so program() does not depend on the
    // build.
    copyInto(binPath(build == ZapperBuild::Shipped ? L"Zapper.exe" : L"for-tests\\Zapper.exe"),
             folder_.path() / L"Zapper.exe");
    if (withBridge) {
        copyInto(binPath(L"SysBridge.dll"), folder_.path() / L"SysBridge.dll");
    }
}

ZapperInstall::~ZapperInstall() {
    // Leaves no instance behind for the next test.
    if (const HWND window = mainWindow()) {
        // The window is found by its title, so this ends the first instance FindWindow returns
        // even when the test's ChildProcess is already gone; the wait of up to 5 s lets its window
        // vanish before the next test looks, and the folder is removed only after this body.
        DWORD id = 0;
        ::GetWindowThreadProcessId(window, &id);
        if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            ::TerminateProcess(process, 0xDEAD);
            ::WaitForSingleObject(process, 5000);
            ::CloseHandle(process);
        }
    }
}

void ZapperInstall::bridgeScript(const std::string& entries) const {
    bridge_standin::writeScript(folder_.path(), entries);
}

void ZapperInstall::machineTable(const std::string& ini) const {
    writeFile(folder_.path() / L"ConfigInfo.ini", ini);
}

void ZapperInstall::debugLog(const std::string& entries) const {
    // Only the section header carries CRLF; `entries` are written as given, so callers supply
    // their own line endings.
    writeFile(folder_.path() / L"DbgLog.ini", "[LOG]\r\n" + entries);
}

void ZapperInstall::addProgram(const std::wstring& builtName,
                               const std::wstring& installedName) const {
    copyInto(binPath(builtName), folder_.path() / installedName);
}

ChildProcess ZapperInstall::start(const std::wstring& arguments) const {
    return ChildProcess::start(program(), arguments, folder_.path().wstring());
}

HWND ZapperInstall::mainWindow() {
    return ::FindWindowW(L"#32770", L"ZapperHost");
}

HWND ZapperInstall::waitUntilReady(DWORD timeoutMs) {
    HWND window = nullptr;
    if (!waitUntil([&] { return (window = mainWindow()) != nullptr; }, timeoutMs)) {
        return nullptr;
    }
    // The window answers only once its initialisation has returned.
    DWORD_PTR ignored = 0;
    // The same timeout applies again here, so the whole call can take up to twice timeoutMs.
    if (!::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, timeoutMs, &ignored)) {
        return nullptr;
    }
    return window;
}

bool ZapperInstall::stop(ChildProcess& running, DWORD timeoutMs) const {
    // Only whether `running` ended counts; a closer still running when it goes out of scope is
    // terminated.
    ChildProcess closer = start(L"/exit");
    closer.wait(timeoutMs);
    return running.wait(timeoutMs).has_value();
}

std::vector<std::string> ZapperInstall::bridgeCalls() const {
    return bridge_standin::calls(folder_.path());
}

void ZapperInstall::clearBridgeCalls() const {
    bridge_standin::clearCalls(folder_.path());
}

bool ZapperInstall::waitForBridgeCall(const std::string& prefix, DWORD timeoutMs) const {
    return waitUntil([&] { return bridge_standin::count(bridgeCalls(), prefix) > 0; }, timeoutMs);
}

size_t ZapperInstall::countBridgeCalls(const std::string& prefix) const {
    return bridge_standin::count(bridgeCalls(), prefix);
}

std::vector<DWORD> ZapperInstall::pauses() const {
    const auto path = folder_.path() / kPausesFileName;
    std::vector<DWORD> pauses;
    if (!std::filesystem::exists(path)) {
        return pauses;
    }
    std::istringstream lines(readFile(path));
    // Reads whitespace-separated numbers up to the first that does not parse; e.g. "250\n1000\n"
    // gives {250, 1000}.
    for (unsigned long milliseconds = 0; lines >> milliseconds;) {
        pauses.push_back(static_cast<DWORD>(milliseconds));
    }
    return pauses;
}

void ZapperInstall::clearPauses() const {
    std::error_code ignored;
    std::filesystem::remove(folder_.path() / kPausesFileName, ignored);
}

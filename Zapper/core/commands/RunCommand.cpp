/*
 * Starts the program named by a run record, which may list alternatives; the first one that counts
 * as installed wins. With the instant-TV condition, a service id read from the hardware library is
 * appended to the arguments, or every alternative is refused when the library reports an error.
 * execute may bring the owner window forward first. It then swaps known program names for full
 * paths, resolves a bare name through its App Paths entry, and starts the program through the
 * shell. executable_ and arguments_ are shared state: findInstalled fills them and the path
 * lookups read and replace them.
 */
#include "RunCommand.h"

#include "BridgeCall.h"
#include "DebugLog.h"
#include "DebugOutput.h"
#include "PathHelper.h"
#include "ProcessHelpers.h"
#include "ProgramLookup.h"
#include "RunAlternatives.h"
#include "SysBridgeHelper.h"
#include "TableRules.h"
#include "UniqueHandle.h"

#include <shlobj.h>

#include <cwchar>
#include <cwctype>

namespace {

// Builds the path of fileName in the module's folder. path is left untouched when that fails.
bool moduleFilePath(const wchar_t* fileName, std::wstring& path) {
    wchar_t full[MAX_PATH] = {};
    if (FAILED(PathHelper::makeFullPathWithModuleDir(full, fileName))) {
        return false;
    }
    path = full;
    return true;
}

} // namespace

HRESULT RunCommand::setCmdInfo(CmdInfo* cmdInfo) noexcept {
    cmdInfo_ = cmdInfo;
    return S_OK;
}

// Walks the alternatives of CmdParam in order, loading each into executable_ and arguments_.
// prepare may change the arguments or refuse the alternative before the installed check. An
// unclosed token stops the walk without trying it. After a failed walk, the members hold the last
// alternative tried.
template <typename Prepare>
bool RunCommand::findInstalled(Prepare prepare) {
    if (!cmdInfo_) {
        return false;
    }
    Context alternatives;
    alternatives.line = cmdInfo_->CmdParam;
    for (;;) {
        RunAlternative alternative;
        const HRESULT read = readRunAlternative(alternatives, alternative);
        if (read == kTokenUnclosed) {
            return false;
        }
        executable_ = alternative.executable;
        arguments_ = alternative.arguments;
        if (prepare() && IsInstalled(executable_)) {
            return true;
        }
        if (read == kTokenLast) {
            return false;
        }
    }
}

bool RunCommand::setInstalledApplication() {
    LOG_SCOPE(L"RunCommand::setInstalledApplication");
    // No preparation: each alternative is judged only by whether it is installed.
    return findInstalled([] { return true; });
}

bool RunCommand::setInstalledApplicationForInstantTV() {
    LOG_SCOPE(L"RunCommand::setInstalledApplicationForInstantTV");
    if (!bridge_ || !cmdInfo_) {
        return false;
    }
    WORD errorCode = 0;
    WORD serviceId = 0;
    if (bridge_->SYSBRIDGE_GetInstantTVParam) {
        // Without that function, both values stay 0, which reads as active with service id 0.
        callBridge(bridge_->SYSBRIDGE_GetInstantTVParam, &errorCode, &serviceId);
    }
    LOG_INF(L"Get Rozuroz IV event from BIOS, ErrorCode: 0x%04x; Service ID: 0x%04x\n", errorCode,
            serviceId);
    // Only the non-service-id alternatives are unaffected by the error code. An error refuses
    // every alternative when the record wants a service id.
    const bool active = errorCode == 0;
    const bool wantsServiceId = (cmdInfo_->Condition & kInstantTVActiveBit) != 0;
    return findInstalled([&] {
        if (!wantsServiceId) {
            return true;
        }
        if (!active) {
            return false;
        }
        wchar_t suffix[16] = {};
        // The id is formatted as four hex digits and uppercased. Example: 0x1a2 appends " 01A2".
        _snwprintf(suffix, 15, L" %04x", serviceId);
        for (wchar_t* c = suffix; *c; ++c) {
            *c = static_cast<wchar_t>(std::towupper(*c));
        }
        // arguments_ is reloaded for each alternative, so the suffix never piles up across
        // attempts.
        arguments_ += suffix;
        LOG_INF(L" service id is:%d", serviceId);
        LOG_INF(L"option is:%s", arguments_.c_str());
        return true;
    });
}

bool RunCommand::IsInstalled(const std::wstring& executable) {
    LOG_SCOPE(L"RunCommand::IsInstalled");
    const ProgramFound found = findRunProgram(executable, moduleFilePath);
    if (found.rule == ProgramRule::besideZapper && executable == kStartpadProgram) {
        LOG_INF(L"Startpad.exe exist:%s", found.path.c_str());
    } else if (found.rule == ProgramRule::besideZapper) {
        LOG_INF(L"Tunerdesk.exe exist:%s", found.path.c_str());
    }
    // Any rule other than notInstalled counts; the two logs cover only programs found beside the
    // manager.
    return found.rule != ProgramRule::notInstalled;
}

void RunCommand::ActivateWnd(HWND window) {
    LOG_SCOPE(L"RunCommand::ActivateWnd");
    const DWORD windowThread = ::GetWindowThreadProcessId(window, nullptr);
    const DWORD foregroundThread = ::GetWindowThreadProcessId(::GetForegroundWindow(), nullptr);
    ::AttachThreadInput(windowThread, foregroundThread, TRUE);
    ::SetForegroundWindow(window);
    ::AttachThreadInput(windowThread, foregroundThread, FALSE);
}

bool RunCommand::getWinDVDExePath(std::wstring& path) {
    LOG_SCOPE(L"RunCommand::getWinDVDExePath");
    if (executable_ != kDvdPlayerProgram) {
        return false;
    }
    // The first version whose key opens decides the result. A key without a readable Path value
    // ends the search instead of trying later versions.
    for (int version = kFirstDvdPlayerVersion; version <= kLastDvdPlayerVersion; ++version) {
        UniqueRegKey key;
        if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, dvdPlayerKey(version).c_str(), 0, KEY_READ,
                            key.put()) != ERROR_SUCCESS) {
            continue;
        }
        wchar_t folder[MAX_PATH + 1] = {};
        // One character short of the buffer, which starts zeroed, so the read value always ends in
        // a terminator.
        DWORD size = MAX_PATH * sizeof(wchar_t);
        if (::RegQueryValueExW(key.get(), L"Path", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(folder), &size) != ERROR_SUCCESS) {
            return false;
        }
        std::wstring result = std::wstring(folder) + kDvdPlayerProgram;
        // Stays below MAX_PATH in characters, so the later shell call receives a path the old
        // limit accepts.
        if (result.size() > MAX_PATH - 1) {
            return false;
        }
        path = result;
        return true;
    }
    return false;
}

bool RunCommand::getVerdantUtilityExePath(std::wstring& path) {
    LOG_SCOPE(L"RunCommand::getVerdantUtilityExePath");
    if (executable_ != kVerdantProgram) {
        return false;
    }
    wchar_t programFiles[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PROGRAM_FILES, nullptr, SHGFP_TYPE_CURRENT,
                                  programFiles))) {
        return false;
    }
    // The utility is 64-bit: its folder is the native Program Files, not the 32-bit one.
    std::wstring folder = programFiles;
    // Example: a folder ending in " (x86)" becomes the same folder without it; every occurrence is
    // removed.
    for (size_t at; (at = folder.find(L" (x86)")) != std::wstring::npos;) {
        folder.erase(at, 6);
    }
    path = folder + L"\\KESTREL\\VERDANT\\" + kVerdantProgram;
    return true;
}

bool RunCommand::getMCEButtonAppPath(std::wstring& path) {
    LOG_SCOPE(L"RunCommand::getMCEButtonAppPath");
    if (executable_ != kStartpadProgram || !moduleFilePath(kStartpadProgram, path)) {
        return false;
    }
    LOG_INF(L"Startpad.exe  path:%s", path.c_str());
    return true;
}

bool RunCommand::getTunerdeskAppPath(std::wstring& path) {
    LOG_SCOPE(L"RunCommand::getTunerdeskAppPath");
    if (executable_ != kTunerdeskProgram || !moduleFilePath(kTunerdeskProgram, path)) {
        return false;
    }
    LOG_INF(L"Tunerdesk.exe  path:%s", path.c_str());
    return true;
}

int RunCommand::execute() {
    LOG_SCOPE(L"RunCommand::execute");
    if (!cmdInfo_) {
        return 0;
    }
    // The condition bit chooses the search that may append the service id.
    const bool found = (cmdInfo_->Condition & kInstantTVConditionBit)
                           ? setInstalledApplicationForInstantTV()
                           : setInstalledApplication();
    if (!found) {
        LOG_ERR(L"Run command found none of its programs: %s", cmdInfo_->CmdParam);
        return 0;
    }
    // Only this command type skips bringing the owner window forward.
    if (cmdInfo_->dwCmdType != kRunWithoutActivation) {
        LOG_INF(L"ActivateWnd start ");
        // The window in front may belong to a program that does not answer.
        handDebugOutputOver();
        ActivateWnd(owner_);
    }
    std::wstring path;
    // The lookups run in this order, and each checks executable_ against its own program name
    // before replacing it with a full path.
    if (getWinDVDExePath(path)) {
        executable_ = path;
    }
    if (getVerdantUtilityExePath(path)) {
        executable_ = path;
    }
    if (getMCEButtonAppPath(path)) {
        executable_ = path;
    }
    if (getTunerdeskAppPath(path)) {
        executable_ = path;
    }
    // A name without a path is started as the App Paths entry that made it count as installed
    // names it: for the bare name the shell would search the current folder and PATH first.
    if (!isFullPath(executable_)) {
        if (!appPathsProgram(executable_, path)) {
            LOG_ERR(L"%s has no full path, neither by its rule nor in its App Paths entry; it is "
                    L"not started.",
                    executable_.c_str());
            return 0;
        }
        executable_ = path;
    }
    LOG_INF(L"execute : %s %s\n", executable_.c_str(), arguments_.c_str());
    // The shell may take its time; the program started may write texts of its own.
    handDebugOutputOver();
    constexpr INT_PTR kShellSuccessAbove = 32;
    // The shell reports success with values above 32. Anything at or below, including failures,
    // gives 0.
    return startProgramAt(executable_, arguments_, SW_SHOWNORMAL) > kShellSuccessAbove ? 1 : 0;
}

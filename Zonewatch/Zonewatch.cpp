#include "Zonewatch.h"

#include "DebugLog.h"
#include "PathHelper.h"
#include "ProcessHelpers.h"
#include "ResultCode.h"
#include "UniqueHandle.h"
#include "Waits.h"

#include <cstdio>
#include <cwchar>

namespace {

// The flow's lines are labelled as the entry point's, where the flow belongs.
constexpr char kEntryPoint[] = "wWinMain";
#define ENTRY_SITE(level) LOG_SITE_AS(level, kEntryPoint)

constexpr wchar_t kToolOption[] = L"/region";

} // namespace

std::optional<wchar_t> regionFromExitCode(DWORD exitCode) noexcept {
    if (exitCode == kNoRegion || exitCode == kNoRegionEither) {
        return std::nullopt;
    }
    return static_cast<wchar_t>(LOWORD(exitCode));
}

std::optional<DWORD> awaitTool(HANDLE process) noexcept {
    for (int polls = 0; polls < kToolPolls; ++polls) {
        if (waitForObject(process, kToolPollMs) == WAIT_OBJECT_0) {
            DWORD exitCode = kNoRegion;
            ::GetExitCodeProcess(process, &exitCode);
            return exitCode;
        }
    }
    ::TerminateProcess(process, kToolCutShortExitCode);
    return std::nullopt;
}

HRESULT FwQuery(wchar_t (&toolPath)[MAX_PATH], bool& found, wchar_t& region) noexcept {
    LOG_SCOPE(L"FwQuery");
    found = false;
    // The path quoted: Zonewatch runs with administrator rights, and an unquoted path below a
    // folder with blanks would let the system start another program named by its first words.
    wchar_t commandLine[MAX_PATH] = {};
    const int length = _snwprintf(commandLine, MAX_PATH, L"\"%s\" %s", toolPath, kToolOption);
    if (length < 0 || length >= MAX_PATH) {
        // Refused whole: a command line cut short would start something else or nothing sane.
        LOG_ERR(L"The tool's command line would exceed %d characters; not started.", MAX_PATH - 1);
        return E_FAIL;
    }
    std::wcscpy(toolPath, commandLine);
    LOG_INF(L"check  is:%s", toolPath);
    LOG_INF(L"check");

    UniqueHandle process;
    if (!startHidden(toolPath, process)) {
        LOG_INF(L"DMI CHeck Condition Failed!!\n");
        return E_FAIL;
    }
    LOG_INF(L"SUCESS");
    const std::optional<DWORD> exitCode = awaitTool(process.get());
    if (!exitCode) {
        LOG_INF(L"DMI CHeck Condition Timeout!!\n");
        return E_FAIL;
    }
    if (const std::optional<wchar_t> reported = regionFromExitCode(*exitCode)) {
        region = *reported;
        found = true;
    }
    return S_OK;
}

HRESULT SetSpecialRegValue(const wchar_t (&text)[MAX_PATH]) noexcept {
    LOG_SCOPE(L"SetSpecialRegValue");
    static_assert(sizeof kRegionKey / sizeof kRegionKey[0] <= MAX_PATH, "the key path fits");
    wchar_t path[MAX_PATH] = {};
    std::wcscpy(path, kRegionKey);
    LOG_INF(L"Reg path : %s", path);
    UniqueRegKey key;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, KEY_ALL_ACCESS, key.put()) != ERROR_SUCCESS ||
        ::RegSetValueExW(key.get(), kRegionValue, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                         kRegionDataBytes) != ERROR_SUCCESS) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

int runZonewatch() noexcept {
    wchar_t region = kDefaultRegion;
    wchar_t toolPath[MAX_PATH] = {};
    if (failed(PathHelper::makeFullPathWithModuleDir(toolPath, kToolFileName))) {
        // No path: the start below fails and the default region is written.
        toolPath[0] = L'\0';
    }
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"DMI check tool path : %s", toolPath);
    bool found = false;
    (void)FwQuery(toolPath, found, region);
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"Region code [%c]", region);

    wchar_t text[MAX_PATH] = {};
    text[0] = region;
    ::writeLog(ENTRY_SITE(LOG_LEVEL_INF), L"Region Reg value : %s", text);
    if (failed(SetSpecialRegValue(text))) {
        ::writeLog(ENTRY_SITE(LOG_LEVEL_ERR), L"SetSpecialRegValue failed");
        return kExitNotWritten;
    }
    return kExitWritten;
}

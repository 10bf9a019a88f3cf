/*
 * Finds where the outside TV and media applications live. Each lookup reads a registry string and
 * appends the program's file name where the value holds only a folder. It reports S_OK only when
 * the resulting file exists. A registry failure passes the registry's own code through, a missing
 * file becomes E_FAIL, and each failure is logged before it is returned.
 */
#include "InstalledApps.h"

#include "DebugLog.h"
#include "LauncherHelper.h"
#include "ResultCode.h"
#include "UniqueHandle.h"

#include <shlwapi.h>

namespace {

// Builds the App Paths subkey for one program: "Wmplayer.exe" gives kAppPathsKey followed by
// "\\Wmplayer.exe".
std::wstring appPathsEntry(const wchar_t* fileName) {
    return std::wstring(kAppPathsKey) + L"\\" + fileName;
}

} // namespace

HRESULT getMediaCenterAppPath() noexcept {
    wchar_t windows[MAX_PATH] = {};
    // GetWindowsDirectoryW returns 0 on failure, and the size it needs (MAX_PATH or more) when the
    // buffer is too small; both count as not knowing.
    const UINT length = ::GetWindowsDirectoryW(windows, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) {
        // Not knowing counts as having it: Startpad then leaves the button alone.
        return S_OK;
    }
    const std::wstring path = std::wstring(windows) + kMediaCenterShell;
    LOG_INF(L"Media Center Path is: %s", path.c_str());
    if (::PathFileExistsW(path.c_str())) {
        return S_OK;
    }
    LOG_ERROR_CODE(E_FAIL);
    return E_FAIL;
}

HRESULT getArcSoftTVAppPath(std::wstring& path) noexcept {
    LOG_SCOPE(L"getArcSoftTVAppPath");
    // The value is taken as the full program path, so nothing is appended before the existence
    // check.
    const HRESULT result = getRegValue(kArcSoftTVKey, kArcSoftTVValue, path);
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    if (!::PathFileExistsW(path.c_str())) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT getSMILauncherAppPath(std::wstring& path) noexcept {
    LOG_SCOPE(L"getSMILauncherAppPath");
    const std::wstring key = appPathsEntry(kSMILauncherFile);
    LOG_INF(L"app path is: %s", key.c_str());
    const HRESULT result = getRegValue(key.c_str(), kSMILauncherValue, path);
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    // "Path" is taken to end with a backslash.
    path += kSMILauncherFile;
    LOG_INF(L"SMILauncher Path is:%s", path.c_str());
    if (!::PathFileExistsW(path.c_str())) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

bool isInstalled() noexcept {
    LOG_SCOPE(L"isInstalled");
    const std::wstring key = appPathsEntry(kMediaPlayerFile);
    LOG_INF(L"Registry Key  is: %s", key.c_str());
    UniqueRegKey opened;
    // Only whether the key opens matters; no value is read from it.
    return ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, opened.put()) ==
           ERROR_SUCCESS;
}

HRESULT getPeridotAppPath(std::wstring& path) noexcept {
    LOG_SCOPE(L"getPeridotAppPath");
    const HRESULT result = ZapperHelper::GetRegValue(kPeridotKey, kPeridotValue, path);
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    // "Dir" is taken to end with a backslash.
    path += kPeridotFile;
    LOG_INF(L"Peridot Full Path:%s", path.c_str());
    if (!::PathFileExistsW(path.c_str())) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

HRESULT getOpalineAppPath(std::wstring& path) noexcept {
    LOG_SCOPE(L"getOpalineAppPath");
    const HRESULT result = ZapperHelper::GetRegValue(kOpalineKey, kOpalineValue, path);
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    // Unlike Peridot's "Dir", "InstallPath" gets its separating backslash here.
    path += L"\\";
    path += kOpalineFile;
    LOG_INF(L"Cinedeck Full Path:%s", path.c_str());
    if (!::PathFileExistsW(path.c_str())) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

/*
 * Registry reads, the WOW64 test, the Tilehop start and the shutdown privilege that the launchers
 * share. String values go through readString, which cuts the value at its first zero.
 * getSpecialRegValue instead copies raw bytes into a fixed MAX_PATH buffer under strict size
 * checks. The hand-off first tries the installed Tilehop through getTilehopAppPath and
 * tryToCallTilehop. It falls back to the copy in the launcher's folder and waits a bounded time
 * for it.
 */
#include "LauncherHelper.h"

#include "PathHelper.h"
#include "ProcessHelpers.h"
#include "RegConfig.h"
#include "ResultCode.h"
#include "UniqueHandle.h"
#include "Waits.h"

#include <shellapi.h>
#include <shlwapi.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <vector>

namespace {

// The token rights the shutdown privilege is enabled with.
constexpr DWORD kShutdownTokenAccess = TOKEN_ADJUST_DEFAULT | TOKEN_ADJUST_GROUPS |
                                       TOKEN_ADJUST_PRIVILEGES | TOKEN_QUERY | READ_CONTROL;

// The one read behind getRegValue and ZapperHelper::GetRegValue; `function` names the caller in
// the log, `scopeName` in its trace.
HRESULT readString(const char* function, const wchar_t* scopeName, const wchar_t* subKey,
                   const wchar_t* name, std::wstring& value) noexcept {
    ::LogScope scope(scopeName, LOG_SITE_AS(LOG_LEVEL_TRC, function));
    // Open must succeed before GetValue; a failed open returns without an error line of its own
    // here.
    RegConfigAccess access;
    HRESULT result = access.Open(subKey);
    if (failed(result)) {
        return result;
    }
    std::vector<wchar_t> characters;
    result = access.GetValue(name, characters);
    if (failed(result)) {
        ::writeLog(LOG_SITE_AS(LOG_LEVEL_ERR, function), L"Error Code: 0x%x",
                   static_cast<unsigned>(result));
        return result;
    }
    size_t length = 0;
    // The copy stops at the first zero or at the vector's end. A value stored without a terminator
    // still yields all its characters, and one with embedded zeros keeps only its first string.
    while (length < characters.size() && characters[length] != L'\0') {
        ++length;
    }
    value.assign(characters.data(), length);
    ::writeLog(LOG_SITE_AS(LOG_LEVEL_INF, function), L"Full Path:%s", value.c_str());
    return S_OK;
}

// Keeps the caller's file, line and function but logs at the given level, so the hand-off's lines
// point at the launcher that asked for it.
LogSite atLevel(const LogSite& site, LogLevel level) noexcept {
    LogSite copy = site;
    copy.level = level;
    return copy;
}

} // namespace

HRESULT getRegValue(const wchar_t* subKey, const wchar_t* name, std::wstring& value) noexcept {
    return readString(__PRETTY_FUNCTION__, L"getRegValue", subKey, name, value);
}

HRESULT ZapperHelper::GetRegValue(const wchar_t* subKey, const wchar_t* name,
                                  std::wstring& value) noexcept {
    return readString(__PRETTY_FUNCTION__, L"ZapperHelper::GetRegValue", subKey, name, value);
}

HRESULT getSpecialRegValue(const wchar_t* subKey, const wchar_t* name, wchar_t (&buffer)[MAX_PATH],
                           bool view64) noexcept {
    LOG_SCOPE(L"getSpecialRegValue");
    wchar_t path[MAX_PATH] = {};
    // A null or over-long key name is refused before it is copied into the fixed buffer.
    if (!subKey || std::wcslen(subKey) >= MAX_PATH) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    std::wcscpy(path, subKey);
    LOG_INF(L"Reg path : %s", path);

    UniqueRegKey key;
    const REGSAM access = view64 ? KEY_READ | KEY_WOW64_64KEY : KEY_READ;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, access, key.put()) != ERROR_SUCCESS) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    DWORD type = REG_NONE;
    DWORD size = 0;
    // This first query asks only for the size, in bytes, of the value's data.
    if (::RegQueryValueExW(key.get(), name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    // Read as much as the value holds, but never past the buffer.
    if (size > kSpecialValueMaxBytes) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    // Offering only the size found: a value that grew meanwhile fails instead of overrunning.
    // Read aside first, so that a refused value leaves the caller's buffer as it was.
    wchar_t data[MAX_PATH] = {};
    if (::RegQueryValueExW(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(data),
                           &size) != ERROR_SUCCESS) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    // The data reaches into the last character only with its own terminator there.
    const auto* bytes = reinterpret_cast<const BYTE*>(data);
    // Every byte at or past the last character's offset must be zero: a 520-byte value passes only
    // when its final two bytes are the terminator.
    for (DWORD at = kSpecialValueTextBytes; at < size; ++at) {
        if (bytes[at] != 0) {
            LOG_ERROR_CODE(E_FAIL);
            return E_FAIL;
        }
    }
    std::memcpy(buffer, data, size);
    // Places a terminator right after the data: 10 bytes ("abcd" and its zero) give index 5, and
    // 520 bytes clamp to index 259.
    const size_t end = (size + 1) / sizeof(wchar_t);
    buffer[end < MAX_PATH ? end : MAX_PATH - 1] = L'\0';
    return S_OK;
}

HRESULT IsUnderWOW64(BOOL& underWow64) noexcept {
    LOG_SCOPE(L"IsUnderWOW64");
    if (!queryWow64(underWow64)) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    return S_OK;
}

HRESULT getTilehopAppPath(wchar_t (&folder)[MAX_PATH]) noexcept {
    LOG_SCOPE(L"getTilehopAppPath");
    BOOL underWow64 = FALSE;
    (void)IsUnderWOW64(underWow64);
    return getSpecialRegValue(kTilehopInstallKey, kTilehopInstallValue, folder,
                              underWow64 != FALSE);
}

HRESULT tryToCallTilehop() noexcept {
    LOG_SCOPE(L"tryToCallTilehop");
    wchar_t folder[MAX_PATH] = {};
    wchar_t fullPath[MAX_PATH] = {};
    const HRESULT result = getTilehopAppPath(folder);
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    // A result of 259 characters or more is refused rather than cut; a negative count also means
    // the text did not fit.
    const int length = _snwprintf(fullPath, MAX_PATH, L"%s\\%s", folder, kTilehopFileName);
    if (length < 0 || length >= MAX_PATH) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    const auto started = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", fullPath, nullptr, nullptr, SW_HIDE));
    LOG_INF(L"ShellExecute %s with return value [%d]", fullPath, static_cast<int>(started));
    // The shell's instance value: above 32 is success.
    constexpr INT_PTR kShellSuccessAbove = 32;
    if (started <= kShellSuccessAbove) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    return S_OK;
}

void startScreenHandOff(const LogSite& caller) noexcept {
    // Only a failed start of the installed copy leads on to the fallback; a success returns
    // without waiting.
    if (!failed(tryToCallTilehop())) {
        return;
    }
    wchar_t path[MAX_PATH] = {};
    if (failed(PathHelper::makeFullPathWithModuleDir(path, kTilehopFileName))) {
        return;
    }
    // Quoted, so that a folder with blanks neither gives Tilehop arguments nor lets the system
    // start another program named by the path's first words.
    wchar_t commandLine[MAX_PATH + 2] = {};
    // The count leaves the buffer's last element untouched and zero. Even a 259-character path in
    // quotes, 261 characters that fill the count exactly, stays terminated.
    _snwprintf(commandLine, MAX_PATH + 1, L"\"%s\"", path);

    UniqueHandle process;
    if (!startHidden(commandLine, process)) {
        ::writeLog(atLevel(caller, LOG_LEVEL_ERR), L"CreateProcess FAILED.");
        return;
    }
    // Only the process ending within kHandOffWaitMs counts as success; a timeout or a failed wait
    // ends it with kHandOffCutShortExitCode.
    switch (waitForObject(process.get(), kHandOffWaitMs)) {
    case WAIT_OBJECT_0:
        ::writeLog(atLevel(caller, LOG_LEVEL_INF), L"WaitForSingleObject return WAIT_OBJECT_0");
        break;
    case WAIT_TIMEOUT:
    case WAIT_ABANDONED:
    case WAIT_FAILED:
        ::writeLog(atLevel(caller, LOG_LEVEL_ERR), L"WaitForSingleObject not return WAIT_OBJECT_0");
        ::TerminateProcess(process.get(), kHandOffCutShortExitCode);
        break;
    default:
        break;
    }
}

int ZapperHelper::TEnableShutdown() noexcept {
    LOG_SCOPE(L"ZapperHelper::TEnableShutdown");
    // Stays 0 when the token cannot be opened or the privilege's identifier cannot be looked up.
    int result = 0;
    {
        // The inner block ends the token handle's scope before the result is logged.
        UniqueHandle token;
        LUID shutdown = {};
        if (::OpenProcessToken(::GetCurrentProcess(), kShutdownTokenAccess, token.put()) &&
            ::LookupPrivilegeValueW(nullptr, SE_SHUTDOWN_NAME, &shutdown)) {
            TOKEN_PRIVILEGES privileges = {};
            privileges.PrivilegeCount = 1;
            privileges.Privileges[0].Luid = shutdown;
            privileges.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
            // 1 also when the platform reports that not all privileges were assigned.
            result = ::AdjustTokenPrivileges(token.get(), FALSE, &privileges, 0, nullptr, nullptr);
        }
    }
    LOG_INF(L"AdjustTokenPrivileges RETURN : %d", result);
    return result;
}

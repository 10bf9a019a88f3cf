// The helpers the two button launchers share: application paths from the registry, the WOW64
// question, and the start-screen hand-off, which asks Tilehop to bring the desktop forward
// before a desktop application is started. Startpad reads strings with getRegValue, Tunerdesk
// with ZapperHelper::GetRegValue: the same read, each under its own name in the log.
#pragma once

#include "DebugLog.h"

#include <windows.h>

#include <string>

// Where the tile-launcher product installed Tilehop (64-bit view under WOW64).
constexpr wchar_t kTilehopInstallKey[] = L"SOFTWARE\\Kestrel\\QuickTiles";
constexpr wchar_t kTilehopInstallValue[] = L"InstallPath";
constexpr wchar_t kTilehopFileName[] = L"Tilehop.exe";
// The longest the hand-off waits for the copy beside the launcher before ending it.
constexpr DWORD kHandOffWaitMs = 5000;
constexpr UINT kHandOffCutShortExitCode = 0xFFFFFFFF;
// getSpecialRegValue reads at most its whole buffer; the data of its last character must be
// the terminator, so a string of 259 characters fits with or without its own.
constexpr DWORD kSpecialValueMaxBytes = MAX_PATH * sizeof(wchar_t);
constexpr DWORD kSpecialValueTextBytes = (MAX_PATH - 1) * sizeof(wchar_t);

// A string value of HKEY_LOCAL_MACHINE\subKey (the process's own registry view) into `value`,
// up to its first zero character. S_OK or the registry access's failure code.
[[nodiscard]] HRESULT getRegValue(const wchar_t* subKey, const wchar_t* name,
                                  std::wstring& value) noexcept;

// The raw data of a value, whatever its type, straight into `buffer`, from the 64-bit view when
// `view64` is set. A value that cannot be terminated inside the buffer (longer than 259
// characters and their terminator) is refused rather than cut, and the data read is always
// followed by a zero character. S_OK, or E_FAIL on every failure.
[[nodiscard]] HRESULT getSpecialRegValue(const wchar_t* subKey, const wchar_t* name,
                                         wchar_t (&buffer)[MAX_PATH], bool view64) noexcept;

// Sets `underWow64` when this is a 32-bit process on a 64-bit system. E_POINTER when the
// system lacks the query.
[[nodiscard]] HRESULT IsUnderWOW64(BOOL& underWow64) noexcept;

// The folder of the installed Tilehop: getSpecialRegValue's result.
[[nodiscard]] HRESULT getTilehopAppPath(wchar_t (&folder)[MAX_PATH]) noexcept;

// Starts the installed Tilehop through the shell, hidden, and does not wait for it.
[[nodiscard]] HRESULT tryToCallTilehop() noexcept;

// The hand-off: tryToCallTilehop, and when that fails the Tilehop beside the launcher, started
// hidden and ended after kHandOffWaitMs. Its lines carry the caller's source position and
// function; its outcome is only logged, the launcher goes on in every case.
void startScreenHandOff(const LogSite& caller) noexcept;

class ZapperHelper {
public:
    // getRegValue under Tunerdesk's name.
    [[nodiscard]] static HRESULT GetRegValue(const wchar_t* subKey, const wchar_t* name,
                                             std::wstring& value) noexcept;

    // Enables the shutdown privilege in the process token: the adjustment's own result, 1 on
    // success, 0 when the token could not be opened or adjusted.
    [[nodiscard]] static int TEnableShutdown() noexcept;
};

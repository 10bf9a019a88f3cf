// Zonewatch, the region check: runs the firmware tool FwQuery beside it with "/region", takes
// the region from the tool's exit code and records it as "Region" in the registry, where
// Startpad reads it. A library, so that tests link it.
#pragma once

#include <windows.h>

#include <optional>

constexpr wchar_t kToolFileName[] = L"FwQuery.exe";
// The tool is polled kToolPolls times for kToolPollMs each (60 s in all), then ended with
// kToolCutShortExitCode.
constexpr DWORD kToolPollMs = 100;
constexpr int kToolPolls = 600;
constexpr UINT kToolCutShortExitCode = 1;
// Exit codes of a tool that reports no region.
constexpr DWORD kNoRegion = 0;
constexpr DWORD kNoRegionEither = 1002;
constexpr wchar_t kDefaultRegion = L'0';

// HKEY_LOCAL_MACHINE, opened, never created; no view flag, so the 32-bit build writes the 32-bit
// view. The value's data is always kRegionDataBytes long.
constexpr wchar_t kRegionKey[] = L"SOFTWARE\\Kestrel\\Zapper";
constexpr wchar_t kRegionValue[] = L"Region";
constexpr DWORD kRegionDataBytes = MAX_PATH;

constexpr int kExitWritten = 0;
constexpr int kExitNotWritten = -1;

// The region a tool's exit code reports: its low 16 bits as a character, unless the code means
// "no region".
[[nodiscard]] std::optional<wchar_t> regionFromExitCode(DWORD exitCode) noexcept;

// Waits for a started tool at most kToolPolls times kToolPollMs. Its exit code when it ended in
// time; nothing when it still ran, and it has then been ended with kToolCutShortExitCode.
[[nodiscard]] std::optional<DWORD> awaitTool(HANDLE process) noexcept;

// Runs the tool at `toolPath` with "/region" (the buffer then holds the command line); on a
// reported region sets `region` and `found`. S_OK when the tool ended in time, E_FAIL when it
// could not be started, its command line would not fit, or it was cut short.
[[nodiscard]] HRESULT FwQuery(wchar_t (&toolPath)[MAX_PATH], bool& found, wchar_t& region) noexcept;

// Writes "Region" with the first kRegionDataBytes bytes of `text`. S_OK or E_FAIL.
[[nodiscard]] HRESULT SetSpecialRegValue(const wchar_t (&text)[MAX_PATH]) noexcept;

// One run; the exit code: kExitWritten or kExitNotWritten.
int runZonewatch() noexcept;

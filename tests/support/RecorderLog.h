// Reads what copies of sim/recorder wrote, and places such copies: tests put a recorder where
// the suite expects a program (WinDVD.exe, Startpad.exe, ...) and read back how it was started.
#pragma once

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace testing_support {

struct RecorderRecord {
    DWORD processId = 0;
    int bits = 0;                  // 32 or 64
    std::wstring folder;           // working folder at start
    std::wstring commandLine;      // exactly as the copy received it
    std::wstring arguments;        // what its entry point received after the program name
    std::uintptr_t foreground = 0; // the foreground window when it started
    std::uint64_t created = 0;     // its process's creation time, one clock for all
    DWORD startupFlags = 0;        // the start-up information it was given
    WORD showWindow = 0;
    std::vector<std::wstring> errors;        // setting files the copy could not read
    std::vector<std::string> windowMessages; // what its window was sent (WM_CLOSE), in order
};

// The records in a recorder log's text; an unfinished last record is left out.
std::vector<RecorderRecord> parseRecorderLog(const std::string& text);

// The records of the copy at `program` (its "<program>.log"); none when it never ran.
std::vector<RecorderRecord> recorderRecords(const std::filesystem::path& program);

// The records of the copy at `program` once it has at least `count` (a program started through
// the shell may write its record after its starter has ended); fewer when `timeoutMs` ran out.
std::vector<RecorderRecord> awaitRecorderRecords(const std::filesystem::path& program, size_t count,
                                                 DWORD timeoutMs = 10000);

// The records of the copy at `program` once no process runs from it any more (at most
// `timeoutMs`): a start its starter made before it ended has then written its record, so an
// empty answer means that no such start was made.
std::vector<RecorderRecord> settledRecorderRecords(const std::filesystem::path& program,
                                                   DWORD timeoutMs = 10000);

// Copies the 32- or 64-bit recorder to `program`; false when the copy failed.
bool placeRecorder(const std::filesystem::path& program, int bits = 32);

// What the copy at `program` does when started: its exit code, and how long it runs after
// writing its record.
void setRecorderExitCode(const std::filesystem::path& program, DWORD code);
void setRecorderDelay(const std::filesystem::path& program, DWORD milliseconds);
// After its record, the copy keeps a window of `windowClass` until the window is closed; with
// `hangMs` its thread first answers nothing for that long.
void setRecorderWindow(const std::filesystem::path& program, const std::wstring& windowClass,
                       DWORD hangMs = 0);

} // namespace testing_support

// A program of the suite copied into a folder of its own (a subfolder with blanks if a test
// wants one), with its debug log at Level 3 in a file beside it; run as a process, its log read
// back line by line.
#pragma once

#include "TestSupport.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

struct ProgramLogLine {
    std::string source;   // where the statement stands: "File.cpp(12)"
    std::string level;    // ERR, WRN, INF, TRC
    std::string function; // the label without its parentheses: "wWinMain"
    std::string message;
};

// The lines of a debug log written without time stamps; lines of another form are left out.
std::vector<ProgramLogLine> parseProgramLog(const std::string& text);

class ProgramInstall {
public:
    // Copies build/bin/`builtName` into a new folder (below it, into `subfolder`).
    explicit ProgramInstall(const std::wstring& builtName, const std::wstring& subfolder = L"");

    const std::filesystem::path& folder() const { return folder_; }
    const std::filesystem::path& program() const { return program_; }
    // The temporary folder around everything, for files a test puts elsewhere.
    const testing_support::TempFolder& root() const { return root_; }

    // Moves the program and its settings into `subfolder` of the temporary folder, for a test
    // that needs a path of a given length there.
    void moveTo(const std::wstring& subfolder);

    // Starts the program with `arguments` after its quoted path.
    testing_support::ChildProcess start(const std::wstring& arguments = L"") const;
    // Runs it to its end; its exit code, or nothing when it still ran after `timeoutMs`.
    std::optional<DWORD> run(const std::wstring& arguments = L"", DWORD timeoutMs = 30000) const;

    std::vector<ProgramLogLine> log() const;
    // The messages of the log, in order, optionally only those of one level.
    std::vector<std::string> messages(const std::string& level = "") const;
    // How many lines carry exactly `message`.
    size_t count(const std::string& message) const;
    void clearLog() const;

private:
    void writeDebugLogSettings() const;

    testing_support::TempFolder root_;
    std::filesystem::path folder_;
    std::filesystem::path program_;
};

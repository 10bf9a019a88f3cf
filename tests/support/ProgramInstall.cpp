/*
 * Copies a built program into a temporary folder, writes a DbgLog.ini beside it that sends its log
 * to log.txt in the same folder, and then starts it as a child process and parses that log. The
 * constructor and moveTo keep the settings file next to the program. That file names the log by
 * its absolute path in the program's current folder. The functions log, messages and count each
 * read the file again, so they see whatever the program has written by then.
 */
#include "ProgramInstall.h"

#include <algorithm>
#include <regex>
#include <sstream>

using namespace testing_support;

// A line must match the whole pattern, or regex_match fails and the line is dropped without a
// report; this is how lines with time stamps are left out. Submatches 1 to 4 become source, level,
// function and message, in that order.
std::vector<ProgramLogLine> parseProgramLog(const std::string& text) {
    // " [TID: 12] File.cpp(34):  [INF] (Function): message"
    static const std::regex form(
        R"(^ \[TID: \d+\] ([^(]+\(\d+\)):  \[([A-Z]{3})\] \(([^)]*)\): (.*)$)");
    std::vector<ProgramLogLine> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        std::smatch parts;
        if (std::regex_match(line, parts, form)) {
            lines.push_back({parts[1], parts[2], parts[3], parts[4]});
        }
    }
    return lines;
}

// folder_ can use root_.path() because root_ is declared first and so is constructed first.
ProgramInstall::ProgramInstall(const std::wstring& builtName, const std::wstring& subfolder)
    : folder_(subfolder.empty() ? root_.path() : root_.path() / subfolder),
      program_(folder_ / builtName) {
    std::filesystem::create_directories(folder_);
    copyInto(binPath(builtName), program_);
    writeDebugLogSettings();
}

void ProgramInstall::writeDebugLogSettings() const {
    const std::wstring log = (folder_ / L"log.txt").wstring();
    writeFile(folder_ / L"DbgLog.ini",
              "[LOG]\r\nLevel=3\r\nDestination=3\r\nTimeDateFormat=0\r\nLogFile=" +
                  std::string(log.begin(), log.end()) + "\r\n");
}

void ProgramInstall::moveTo(const std::wstring& subfolder) {
    const std::filesystem::path folder = root_.path() / subfolder;
    std::filesystem::create_directories(folder);
    const std::filesystem::path program = folder / program_.filename();
    std::filesystem::rename(program_, program);
    // The old settings file goes and a new one is written, because its LogFile value is an
    // absolute path into the old folder.
    std::filesystem::remove(folder_ / L"DbgLog.ini");
    folder_ = folder;
    program_ = program;
    writeDebugLogSettings();
}

ChildProcess ProgramInstall::start(const std::wstring& arguments) const {
    return ChildProcess::start(program_.wstring(), arguments, folder_.wstring());
}

std::optional<DWORD> ProgramInstall::run(const std::wstring& arguments, DWORD timeoutMs) const {
    ChildProcess child = start(arguments);
    return child.wait(timeoutMs);
}

std::vector<ProgramLogLine> ProgramInstall::log() const {
    return parseProgramLog(readFile(folder_ / L"log.txt"));
}

std::vector<std::string> ProgramInstall::messages(const std::string& level) const {
    std::vector<std::string> result;
    for (const ProgramLogLine& line : log()) {
        // An empty level keeps every line.
        if (level.empty() || line.level == level) {
            result.push_back(line.message);
        }
    }
    return result;
}

size_t ProgramInstall::count(const std::string& message) const {
    const auto all = messages();
    return static_cast<size_t>(std::count(all.begin(), all.end(), message));
}

void ProgramInstall::clearLog() const {
    std::error_code ignored;
    std::filesystem::remove(folder_ / L"log.txt", ignored);
}

// Figures for Zapper's work inside its process, printed, not asserted, each beside a floor
// measured in the same run:
//   - the table load (CmdSetting: open, load every set, close) for 10, 1,000 and 10,000 lines
//     in 10 sets, against an enumeration of the same registry with the same buffers that
//     parses nothing; and how its cost per line grows from 1,000 to 10,000 lines;
//   - executeCommand for a hit at line 1,000 (a record that builds no command) and for a miss,
//     the log off, against a plain walk of the same table for the same event;
//   - a log statement filtered out by "Level" and by "Destination" 0, against a call that
//     compares two cached numbers; lines per second for "Destination" 2 and 3, against lines
//     of the same parts made with the same platform calls and one formatted print, handed to
//     the runtime's stream the same way (each in a copy of this program started in a folder
//     with its own DbgLog.ini, since settings are read once).
//
//   zapper_bench [--quick]      --quick runs few rounds (a smoke run for the tests)
#include "BenchFigures.h"
#include "CmdSetting.h"
#include "DebugLog.h"
#include "TestSupport.h"
#include "ZapperDlg.h"
#include "ZapperHarness.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <share.h>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr int kSets = 10;
constexpr DWORD kNameChars = 64;  // the settings store's enumeration buffers
constexpr DWORD kDataBytes = 512; //
constexpr DWORD kVersionBytes = 128;
constexpr wchar_t kSettingWord[] = L"Setting";

// Lines 1 to N: distinct consumer buttons spread over 10 sets; the last one's record builds no
// command, so a hit measures the matching and the queue, not a keystroke.
void writeTable(int lines) {
    zapper_registry::reset();
    std::vector<std::pair<std::wstring, std::vector<std::wstring>>> sets;
    for (int set = 0; set < kSets; ++set) {
        std::vector<std::wstring> texts;
        for (int line = 0; line < lines / kSets; ++line) {
            const int code = 0x1000 + set * (lines / kSets) + line;
            wchar_t text[96];
            swprintf(text, 96, L"Button%d,%X,C,1,0,0,0,0,,0,0,41", code, code);
            texts.push_back(text);
        }
        wchar_t name[32];
        swprintf(name, 32, L"Bench%02dSetting", set);
        sets.emplace_back(name, std::move(texts));
    }
    zapper_registry::writeMaster(L"1.0", sets);
}

// The least the load must do: the user copy's version beside the master's, the active sets
// from the user root, and every value of every set, read into the same buffers. Returns the
// values read.
int enumerateTable() {
    HKEY user = nullptr;
    HKEY machine = nullptr;
    if (::RegOpenKeyExW(HKEY_CURRENT_USER, kZapperMachineRoot, 0, KEY_READ, &user) !=
        ERROR_SUCCESS) {
        return -1;
    }
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kZapperMachineRoot, 0, KEY_READ, &machine) ==
        ERROR_SUCCESS) {
        wchar_t version[kVersionBytes / sizeof(wchar_t)];
        DWORD size = kVersionBytes;
        ::RegQueryValueExW(user, L"CurrentVersion", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(version), &size);
        size = kVersionBytes;
        ::RegQueryValueExW(machine, L"CurrentVersion", nullptr, nullptr,
                           reinterpret_cast<BYTE*>(version), &size);
        ::RegCloseKey(machine);
    }
    wchar_t name[kNameChars];
    BYTE data[kDataBytes];
    std::vector<std::wstring> setNames;
    for (DWORD index = 0;; ++index) {
        DWORD nameChars = kNameChars;
        DWORD size = kDataBytes;
        if (::RegEnumValueW(user, index, name, &nameChars, nullptr, nullptr, data, &size) !=
            ERROR_SUCCESS) {
            break;
        }
        if (std::wcsstr(name, kSettingWord) && size > 0 && data[0] == 1) {
            setNames.emplace_back(name);
        }
    }
    int values = 0;
    for (const std::wstring& setName : setNames) {
        const std::wstring path = std::wstring(kZapperMachineRoot) + L"\\" + setName;
        HKEY set = nullptr;
        if (::RegOpenKeyExW(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &set) != ERROR_SUCCESS) {
            continue;
        }
        for (DWORD index = 0;; ++index) {
            DWORD nameChars = kNameChars;
            DWORD size = kDataBytes;
            if (::RegEnumValueW(set, index, name, &nameChars, nullptr, nullptr, data, &size) !=
                ERROR_SUCCESS) {
                break;
            }
            ++values;
        }
        ::RegCloseKey(set);
    }
    ::RegCloseKey(user);
    return values;
}

struct LoadFigures {
    double suiteMs;
    double floorMs;
};

// Median of `rounds` loads and enumerations of an N-line table, taken in turns.
LoadFigures benchTableLoad(int lines, int rounds) {
    writeTable(lines);
    CZapperDlg window;
    // The first load makes the user copy; the rounds load as every later start does.
    (void)window.loadSettings();
    std::vector<double> suite;
    std::vector<double> floor;
    for (int round = 0; round < rounds; ++round) {
        clearButtonTable(window.buttonTable());
        double start = bench::nowMicroseconds();
        const HRESULT loaded = window.loadSettings();
        suite.push_back((bench::nowMicroseconds() - start) / 1e3);
        start = bench::nowMicroseconds();
        const int values = enumerateTable();
        floor.push_back((bench::nowMicroseconds() - start) / 1e3);
        if (FAILED(loaded) || window.buttonTable().size() != static_cast<size_t>(lines) ||
            values != lines) {
            std::fprintf(stderr, "zapper_bench: the %d-line table did not load\n", lines);
            return {0, 0};
        }
    }
    clearButtonTable(window.buttonTable());
    zapper_registry::reset();
    const LoadFigures figures{bench::summarize(suite).median, bench::summarize(floor).median};
    bench::printRatio("table load, " + std::to_string(lines) + " lines in 10 sets", figures.suiteMs,
                      figures.floorMs, "ms", 1.2);
    return figures;
}

// The plain walk: the first line with the event's button, as the table holds it (a call the
// compiler may not see into, as executeCommand is to this program).
__attribute__((noipa)) const ButtonInfo* walk(const ButtonTable& table, const ButtonEvent& event) {
    for (const auto& line : table) {
        if (line->usagePage == event.usagePage && line->usage == event.usage &&
            line->buttonCode == event.buttonCode) {
            return line.get();
        }
    }
    return nullptr;
}

void benchDispatch(int calls) {
    writeTable(1000);
    CZapperDlg window;
    if (FAILED(window.loadSettings())) {
        std::fprintf(stderr, "zapper_bench: the table did not load\n");
        return;
    }
    auto timeCalls = [&](const ButtonEvent& event, HRESULT expected, const char* what) {
        std::vector<double> suite;
        std::vector<double> floor;
        constexpr int kBatch = 100;
        for (int batch = 0; batch < calls / kBatch; ++batch) {
            double start = bench::nowMicroseconds();
            for (int i = 0; i < kBatch; ++i) {
                if (window.executeCommand(event) != expected) {
                    std::fprintf(stderr, "zapper_bench: %s: unexpected result\n", what);
                    return;
                }
            }
            suite.push_back((bench::nowMicroseconds() - start) / kBatch);
            start = bench::nowMicroseconds();
            for (int i = 0; i < kBatch; ++i) {
                const ButtonInfo* volatile found = walk(window.buttonTable(), event);
                (void)found;
            }
            floor.push_back((bench::nowMicroseconds() - start) / kBatch);
        }
        bench::printRatio(what, bench::summarize(suite).median, bench::summarize(floor).median,
                          "us", 1.2);
    };
    timeCalls({1, 0x000C, 0x0001, 0x00B0}, kNoMatchingLine, "executeCommand, miss of 1,000 lines");
    timeCalls({1, 0x000C, 0x0001, 0x1000 + 999}, S_OK, "executeCommand, hit at line 1,000");
    clearButtonTable(window.buttonTable());
    zapper_registry::reset();
}

// The floor of a filtered statement: a call that the compiler may not see into (as it cannot
// into the library's), which compares two cached numbers, with a statement's arguments.
int cachedDestination = 0;
int cachedLevel = 0;
__attribute__((noipa)) int filteredFloor(const LogSite& site, const wchar_t*, ...) {
    if (cachedDestination == 0 || site.level > cachedLevel) {
        return 0;
    }
    return 1;
}

// In a copy with its own DbgLog.ini: nanoseconds per filtered statement, suite then floor.
int runFilteredStatements(int statements) {
    // Batches in turns, the median batch of each, so that a slow moment falls on both alike.
    constexpr int kBatch = 100000;
    volatile int sink = 0;
    cachedDestination = 1;
    std::vector<double> suite;
    std::vector<double> floor;
    for (int batch = 0; batch < std::max(1, statements / kBatch); ++batch) {
        double start = bench::nowMicroseconds();
        for (int i = 0; i < kBatch; ++i) {
            sink = sink + LOG_TRC(L"filtered %d %s", i, L"text");
        }
        suite.push_back((bench::nowMicroseconds() - start) / kBatch * 1e3);
        start = bench::nowMicroseconds();
        for (int i = 0; i < kBatch; ++i) {
            sink = sink + filteredFloor(LOG_SITE(LOG_LEVEL_TRC), L"filtered %d %s", i, L"text");
        }
        floor.push_back((bench::nowMicroseconds() - start) / kBatch * 1e3);
    }
    std::printf("%.3f %.3f\n", bench::summarize(suite).median, bench::summarize(floor).median);
    return sink == 0 ? 0 : 1;
}

// The least a line of the log's parts costs: the same platform calls for the thread and the
// time, and one formatted print of the whole line into a buffer of the log's size.
void floorLine(wchar_t (&line)[512], int number) {
    SYSTEMTIME now;
    ::GetLocalTime(&now);
    wchar_t time[16] = {};
    ::GetTimeFormatW(LOCALE_USER_DEFAULT, 0, &now, L"HH:mm:ss", time, 16);
    _snwprintf(line, 511,
               L" [TID: %lu] %s.%03d: %s(%d):  [%s] (%s): line %d of the benchmark, with a "
               L"parameter: %s\n",
               ::GetCurrentThreadId(), time, static_cast<int>(now.wMilliseconds),
               L"ZapperBench.cpp", __LINE__, L"INF", L"runLoggedLines", number, L"value");
}

// In a copy with its own DbgLog.ini ("Destination" 2 or 3, "LogFile" log.txt beside it):
// lines per second of the log, then of the floor's lines handed to the runtime's stream the
// way the destination does (kept open; or opened for appending, written and closed per
// line), in batches taken in turns.
int runLoggedLines(int lines, int destination) {
    constexpr int kBatch = 100;
    const std::wstring path = (programFolder() / L"floor.txt").wstring();
    FILE* kept = destination == 2 ? _wfsopen(path.c_str(), L"w", _SH_DENYRW) : nullptr;
    double suite = 0;
    double floor = 0;
    for (int batch = 0; batch < lines / kBatch; ++batch) {
        double start = bench::nowMicroseconds();
        for (int i = 0; i < kBatch; ++i) {
            LOG_INF(L"line %d of the benchmark, with a parameter: %s", batch * kBatch + i,
                    L"value");
        }
        suite += bench::nowMicroseconds() - start;
        start = bench::nowMicroseconds();
        for (int i = 0; i < kBatch; ++i) {
            wchar_t line[512];
            floorLine(line, batch * kBatch + i);
            if (kept) {
                std::fputws(line, kept);
            } else if (FILE* stream = _wfsopen(path.c_str(), L"a", _SH_DENYRW)) {
                std::fputws(line, stream);
                std::fclose(stream);
            }
        }
        floor += bench::nowMicroseconds() - start;
    }
    if (kept) {
        std::fclose(kept);
    }
    const int done = lines / kBatch * kBatch;
    std::printf("%.1f %.1f\n", done / (suite / 1e6), done / (floor / 1e6));
    return 0;
}

// Runs a copy of this program in a folder with `ini` as its DbgLog.ini and returns the two
// numbers it prints.
bool runInFolder(const std::string& ini, const std::wstring& arguments, double& suite,
                 double& floor) {
    TempFolder folder;
    const std::wstring copy = folder.file(L"zapper_bench.exe");
    copyInto(programPath().wstring(), copy);
    std::string settings = ini;
    const std::wstring logFile = folder.file(L"log.txt");
    settings += "LogFile=" + std::string(logFile.begin(), logFile.end()) + "\r\n";
    writeFile(folder.path() / L"DbgLog.ini", settings);
    const std::wstring output = folder.file(L"figures.txt");
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    const HANDLE file = ::CreateFileW(output.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                      CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = file;
    std::wstring commandLine = L"\"" + copy + L"\" " + arguments;
    PROCESS_INFORMATION info{};
    bool ended = false;
    if (::CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                         folder.path().wstring().c_str(), &startup, &info)) {
        ended = ::WaitForSingleObject(info.hProcess, 300000) == WAIT_OBJECT_0;
        ::CloseHandle(info.hThread);
        ::CloseHandle(info.hProcess);
    }
    ::CloseHandle(file);
    return ended && std::sscanf(readFile(output).c_str(), "%lf %lf", &suite, &floor) == 2;
}

void benchLog(int statements, int lines) {
    struct Filtered {
        const char* what;
        const char* ini;
    };
    const Filtered filtered[] = {
        {"log statement filtered by \"Level\"", "[LOG]\r\nLevel=0\r\nDestination=1\r\n"},
        {"log statement, \"Destination\" 0", "[LOG]\r\nLevel=3\r\nDestination=0\r\n"},
    };
    for (const Filtered& setting : filtered) {
        double suite = 0;
        double floor = 0;
        if (runInFolder(setting.ini, L"--log-statements " + std::to_wstring(statements), suite,
                        floor)) {
            bench::printRatio(setting.what, suite, floor, "ns", 1.2);
        }
    }
    for (int destination : {2, 3}) {
        double suite = 0;
        double floor = 0;
        const std::string ini =
            "[LOG]\r\nLevel=3\r\nDestination=" + std::to_string(destination) + "\r\n";
        if (runInFolder(
                ini, L"--log-lines " + std::to_wstring(lines) + L" " + std::to_wstring(destination),
                suite, floor)) {
            bench::printRatio("log lines, \"Destination\" " + std::to_string(destination), suite,
                              floor, "lines/s", 1.2);
        }
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::strcmp(argv[1], "--log-statements") == 0) {
        return runFilteredStatements(std::atoi(argv[2]));
    }
    if (argc == 4 && std::strcmp(argv[1], "--log-lines") == 0) {
        return runLoggedLines(std::atoi(argv[2]), std::atoi(argv[3]));
    }
    const bool quick = argc == 2 && std::strcmp(argv[1], "--quick") == 0;
    const int rounds = quick ? 2 : 15;
    benchTableLoad(10, rounds);
    const LoadFigures thousand = benchTableLoad(1000, rounds);
    if (!quick) {
        const LoadFigures tenThousand = benchTableLoad(10000, 5);
        // Linear: the cost of a line stays the same from 1,000 to 10,000 lines.
        bench::printRatio("table load per line, 10,000 lines against 1,000",
                          tenThousand.suiteMs / 10000 * 1e3, thousand.suiteMs / 1000 * 1e3,
                          "us/line", 1.2);
    }
    benchDispatch(quick ? 200 : 20000);
    benchLog(quick ? 10000 : 10000000, quick ? 200 : 5000);
    return 0;
}

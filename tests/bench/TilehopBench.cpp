// Figures for Tilehop, printed, not asserted: the time from its start to its exit for one
// hand-over against a service stand-in that answers at once, beside the time of starting a
// program that does nothing (bitness32.exe), and beside a program that only makes the search
// for the launcher device that the hand-over must make (road_floor --search), in turns.
//
//   tilehop_bench [--quick] [RUNS]     RUNS defaults to 50; --quick runs 3 (a smoke run)
#include "BenchFigures.h"
#include "HidLauncherStandIn.h"
#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kRunBoundMs = 30000;
constexpr DWORD kHandedOver = 1;
constexpr DWORD kBitnessOf32BitProcess = 32;
constexpr DWORD kFound = 1;

double nowMs() {
    static const LARGE_INTEGER frequency = [] {
        LARGE_INTEGER value;
        ::QueryPerformanceFrequency(&value);
        return value;
    }();
    LARGE_INTEGER counter;
    ::QueryPerformanceCounter(&counter);
    return 1000.0 * static_cast<double>(counter.QuadPart) / static_cast<double>(frequency.QuadPart);
}

// Milliseconds from the start to the end of each run; empty when a run went wrong.
std::vector<double> timeRuns(const std::wstring& program, DWORD expectedExit, int runs,
                             const std::wstring& arguments = L"") {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const double start = nowMs();
        ChildProcess child = ChildProcess::start(program, arguments);
        const auto code = child.wait(kRunBoundMs);
        const double end = nowMs();
        if (code != expectedExit) {
            std::fwprintf(stderr, L"%ls: run %d ended with %ld\n", program.c_str(), i + 1,
                          code ? static_cast<long>(*code) : -1L);
            return {};
        }
        times.push_back(end - start);
    }
    return times;
}

void print(const char* what, std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const auto at = [&](double share) {
        return times[static_cast<size_t>(share * static_cast<double>(times.size() - 1) + 0.5)];
    };
    std::printf("%-34s runs %3u  median %7.1f ms  min %7.1f  p90 %7.1f  max %7.1f\n", what,
                static_cast<unsigned>(times.size()), at(0.5), times.front(), at(0.9), times.back());
}

} // namespace

int main(int argc, char** argv) {
    int runs = 50;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            runs = 3;
        } else {
            runs = std::max(1, std::atoi(argv[i]));
        }
    }
    TempFolder folder;
    // No DbgLog.ini: the shipped default, which writes nothing when nothing fails.
    if (!copyInto(binPath(L"Tilehop.exe"), folder.path() / L"Tilehop.exe")) {
        std::fprintf(stderr, "cannot copy Tilehop.exe\n");
        return 1;
    }
    hidlauncher_standin::Service service;
    if (!service.start(folder.path(), L"")) {
        std::fprintf(stderr, "the service stand-in did not start\n");
        return 1;
    }
    // One of each first, so that neither pays for loading files the other loaded already.
    const std::wstring tilehop = folder.file(L"Tilehop.exe");
    const std::wstring trivial = binPath(L"bitness32.exe");
    const std::wstring searchFloor = binPath(L"road_floor.exe");
    if (timeRuns(tilehop, kHandedOver, 1).empty() ||
        timeRuns(trivial, kBitnessOf32BitProcess, 1).empty()) {
        return 1;
    }
    // In turns, so that the machine's changing load falls on all alike.
    std::vector<double> handOvers;
    std::vector<double> starts;
    std::vector<double> searches;
    for (int run = 0; run < runs; ++run) {
        const std::vector<double> handOver = timeRuns(tilehop, kHandedOver, 1);
        const std::vector<double> start = timeRuns(trivial, kBitnessOf32BitProcess, 1);
        const std::vector<double> search = timeRuns(searchFloor, kFound, 1, L"--search");
        if (handOver.empty() || start.empty() || search.empty()) {
            std::fprintf(stderr, "tilehop_bench: a run or the device search failed\n");
            return 1;
        }
        handOvers.push_back(handOver[0]);
        starts.push_back(start[0]);
        searches.push_back(search[0]);
    }
    print("Tilehop, start to exit (handed over)", handOvers);
    print("trivial program, start to exit", starts);
    print("a program that searches the device", searches);
    const double handOver = bench::summarize(handOvers).median;
    const double start = bench::summarize(starts).median;
    const std::string count = ", median of " + std::to_string(handOvers.size());
    bench::printRatio("Tilehop, start to exit of a hand-over" + count, handOver, start, "ms", 1.2);
    // The floor that the hand-over's own road imposes: a start, and the device search.
    bench::printRatio("Tilehop, beside a program that makes its device search" + count, handOver,
                      bench::summarize(searches).median, "ms", 1.2);
    return 0;
}

// Figures for Tunerdesk, printed, not asserted: the time from its start with "/Guide" to its
// exit, which follows at once on its start of the TV application (PCastHD2, a recorder copy);
// on the way it hands off to the Tilehop beside it, which hands "switch" to the HID launcher
// service stand-in. Beside it in turns: the start of a program that does nothing
// (bitness32.exe); and what Tunerdesk's road must take at the least: a program that starts
// the application through the shell and ends (road_floor --shell), plus the Tilehop hand-off
// it waits for (Tilehop started the same way on its own).
//
//   launcher_bench [--quick] [RUNS]     RUNS defaults to 50; --quick runs 3 (a smoke run)
#include "BenchFigures.h"
#include "HidLauncherStandIn.h"
#include "LauncherMachine.h"
#include "RecorderLog.h"
#include "TestSupport.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kRunBoundMs = 30000;
constexpr DWORD kBitnessOf32BitProcess = 32;
constexpr DWORD kHandedOver = 1;

// Milliseconds from the start of `program` to its end, or a negative number when it did not
// end with `expectedExit`.
double timeRun(const std::wstring& program, const std::wstring& arguments, DWORD expectedExit) {
    const double start = bench::nowMicroseconds();
    ChildProcess child = ChildProcess::start(program, arguments);
    const auto code = child.wait(kRunBoundMs);
    const double end = bench::nowMicroseconds();
    return code == expectedExit ? (end - start) / 1e3 : -1;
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
    // The PC TV application installed; no tile-launcher product, so Tunerdesk starts the
    // Tilehop beside it and waits for it. No DbgLog.ini: the shipped defaults.
    LauncherMachine machine;
    const auto tvApplication = machine.installPeridot();
    const auto folder = machine.folder().path() / L"Launchers";
    std::filesystem::create_directories(folder);
    if (!copyInto(binPath(L"Tunerdesk.exe"), folder / L"Tunerdesk.exe") ||
        !copyInto(binPath(L"Tilehop.exe"), folder / L"Tilehop.exe")) {
        std::fprintf(stderr, "launcher_bench: cannot copy the programs\n");
        return 1;
    }
    hidlauncher_standin::Service service;
    if (!service.start(machine.folder().path(), L"")) {
        std::fprintf(stderr, "launcher_bench: the service stand-in did not start\n");
        return 1;
    }
    const std::wstring tunerdesk = (folder / L"Tunerdesk.exe").wstring();
    const std::wstring tilehop = (folder / L"Tilehop.exe").wstring();
    const std::wstring trivial = binPath(L"bitness32.exe");

    const std::wstring shellFloor = binPath(L"road_floor.exe");
    const std::wstring shellArguments = L"--shell PCastHD2.exe";
    std::vector<double> launches;
    std::vector<double> starts;
    std::vector<double> handOffs;
    std::vector<double> shellStarts;
    // One of each first, so that none pays for loading files another loaded already.
    for (int run = -1; run < runs; ++run) {
        const double launch = timeRun(tunerdesk, L"/Guide", 0);
        const double start = timeRun(trivial, L"", kBitnessOf32BitProcess);
        const double handOff = timeRun(tilehop, L"", kHandedOver);
        const double shellStart = timeRun(shellFloor, shellArguments, 0);
        const size_t started = 2 * static_cast<size_t>(run + 2);
        if (launch < 0 || start < 0 || handOff < 0 || shellStart < 0 ||
            awaitRecorderRecords(tvApplication, started, kRunBoundMs).size() != started) {
            std::fprintf(stderr, "launcher_bench: run %d went wrong\n", run + 1);
            return 1;
        }
        if (run >= 0) {
            launches.push_back(launch);
            starts.push_back(start);
            handOffs.push_back(handOff);
            shellStarts.push_back(shellStart);
        }
    }
    const bench::Summary launch = bench::summarize(launches);
    const bench::Summary start = bench::summarize(starts);
    const bench::Summary handOff = bench::summarize(handOffs);
    const bench::Summary shellStart = bench::summarize(shellStarts);
    std::printf("Tunerdesk /Guide, start to exit: median %.1f ms (min %.1f, max %.1f)\n",
                launch.median, launch.min, launch.max);
    std::printf("trivial program, start to exit:  median %.1f ms (min %.1f, max %.1f)\n",
                start.median, start.min, start.max);
    std::printf("Tilehop hand-over, start to exit: median %.1f ms (min %.1f, max %.1f)\n",
                handOff.median, handOff.min, handOff.max);
    std::printf("a program that starts it through the shell: median %.1f ms (min %.1f, max %.1f)\n",
                shellStart.median, shellStart.min, shellStart.max);
    const std::string count = ", median of " + std::to_string(launches.size());
    bench::printRatio("Tunerdesk, start to the TV application's start" + count, launch.median,
                      start.median, "ms", 1.2);
    bench::printRatio("Tunerdesk, beside a shell start plus the Tilehop hand-off it waits for" +
                          count,
                      launch.median, shellStart.median + handOff.median, "ms", 1.2);
    return 0;
}

// Many runs of the shipped launchers, printed, not asserted: Tunerdesk with "/Guide" and
// Startpad in turn, each with the whole road of a button press behind it: the hand-off to the
// real Tilehop beside them (awaited, as the launchers do without an installed one), Tilehop's
// hand-over to the HID launcher service stand-in through the simulated launcher device, and
// the start of the TV or media application (recording stand-ins). At the start, at every
// tenth of the run and at its end, once the applications of the runs so far have recorded
// their starts: the processes of the session besides those of the start, the handles of the
// whole session, of the service stand-in (which serves every hand-over) and of this program.
//
//   launcher_soak [--quick] [RUNS]     RUNS defaults to 1,000; --quick runs 10
//
// It needs the test session (tools/soak.sh starts one). Exit code 1 when a run failed, a start
// or a hand-over went missing, or a process was left behind.
#include "HidLauncherStandIn.h"
#include "LauncherMachine.h"
#include "ProcessFigures.h"
#include "RecorderLog.h"
#include "TestSupport.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kRunBoundMs = 30000;
constexpr DWORD kQuietBoundMs = 30000;
constexpr DWORD kExitCode = 0;

struct Sample {
    int runs;
    size_t extraProcesses; // besides those of the start
    DWORD sessionHandles;
    DWORD serviceHandles;
    DWORD ownHandles;
};

class LauncherSoak {
public:
    bool start() {
        for (const wchar_t* program : {L"Tunerdesk.exe", L"Startpad.exe", L"Tilehop.exe"}) {
            if (!copyInto(binPath(program), folder_.path() / program)) {
                std::fprintf(stderr, "cannot copy %ls\n", program);
                return false;
            }
        }
        peridot_ = machine_.installPeridot();
        arcSoft_ = machine_.installArcSoftTV();
        machine_.setRegion(L"US");
        // Serves every hand-over of the run, answering "OK".
        if (!service_.start(folder_.path(), L"")) {
            std::fprintf(stderr, "the service stand-in did not start\n");
            return false;
        }
        baseline_ = runningProcesses();
        for (const auto& [id, name] : baseline_) {
            if (name == L"hidlauncher.exe") {
                serviceId_ = id;
            }
        }
        return serviceId_ != 0;
    }

    ~LauncherSoak() { service_.stop(); }

    // One run of Tunerdesk (odd) or Startpad (even).
    bool run() {
        const bool tunerdesk = runs_ % 2 == 0;
        ChildProcess launcher = tunerdesk
                                    ? ChildProcess::start(folder_.file(L"Tunerdesk.exe"), L"/Guide")
                                    : ChildProcess::start(folder_.file(L"Startpad.exe"));
        const auto code = launcher.wait(kRunBoundMs);
        if (code != kExitCode) {
            std::fprintf(stderr, "run %d ended with %ld\n", runs_ + 1,
                         code ? static_cast<long>(*code) : -1L);
            return false;
        }
        ++runs_;
        (tunerdesk ? guideStarts_ : mediaStarts_) += 1;
        return true;
    }

    // Once the applications of every run so far have recorded their starts and the session
    // holds no process of a run any more.
    bool sample(std::vector<Sample>& samples) {
        if (awaitRecorderRecords(peridot_, guideStarts_, kQuietBoundMs).size() != guideStarts_ ||
            awaitRecorderRecords(arcSoft_, mediaStarts_, kQuietBoundMs).size() != mediaStarts_) {
            std::fprintf(stderr, "application starts missing after %d runs\n", runs_);
            return false;
        }
        std::vector<std::wstring> left;
        waitUntil(
            [&] {
                left = extraProcesses();
                return left.empty();
            },
            kQuietBoundMs);
        for (const std::wstring& name : left) {
            std::fprintf(stderr, "after %d runs still running: %ls\n", runs_, name.c_str());
        }
        const auto handles = handlesByProcess();
        const auto of = [&](DWORD id) {
            const auto found = handles.find(id);
            return found == handles.end() ? 0u : found->second;
        };
        samples.push_back(
            {runs_, left.size(),
             std::accumulate(handles.begin(), handles.end(), 0u,
                             [](DWORD sum, const auto& entry) { return sum + entry.second; }),
             of(serviceId_), of(::GetCurrentProcessId())});
        return left.empty();
    }

    // Every run's hand-over reached the service and was answered.
    bool handOversServed() const {
        size_t reports = 0;
        size_t replies = 0;
        for (const std::string& line : service_.record()) {
            reports += line.rfind("report:", 0) == 0 ? 1 : 0;
            replies += line.rfind("reply: OK", 0) == 0 ? 1 : 0;
        }
        if (reports != static_cast<size_t>(runs_) || replies != reports) {
            std::fprintf(stderr, "hand-overs: %zu reports, %zu answered, of %d runs\n", reports,
                         replies, runs_);
            return false;
        }
        return true;
    }

    int runs() const { return runs_; }

private:
    // Processes that were not there at the start, this program's own children excepted.
    std::vector<std::wstring> extraProcesses() const {
        std::vector<std::wstring> extra;
        for (const auto& [id, name] : runningProcesses()) {
            if (baseline_.find(id) == baseline_.end()) {
                extra.push_back(name);
            }
        }
        return extra;
    }

    TempFolder folder_;
    LauncherMachine machine_;
    hidlauncher_standin::Service service_;
    std::filesystem::path peridot_;
    std::filesystem::path arcSoft_;
    std::map<DWORD, std::wstring> baseline_;
    DWORD serviceId_ = 0;
    int runs_ = 0;
    size_t guideStarts_ = 0;
    size_t mediaStarts_ = 0;
};

void print(const std::vector<Sample>& samples) {
    std::printf("%8s %16s %16s %16s %14s\n", "runs", "extra processes", "session handles",
                "service handles", "own handles");
    for (const Sample& s : samples) {
        std::printf("%8d %16zu %16lu %16lu %14lu\n", s.runs, s.extraProcesses,
                    static_cast<unsigned long>(s.sessionHandles),
                    static_cast<unsigned long>(s.serviceHandles),
                    static_cast<unsigned long>(s.ownHandles));
    }
}

} // namespace

int main(int argc, char** argv) {
    int target = 1000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            target = 10;
        } else {
            target = std::max(2, std::atoi(argv[i]));
        }
    }
    LauncherSoak soak;
    std::vector<Sample> samples;
    if (!soak.start() || !soak.sample(samples)) {
        return 1;
    }
    const int step = std::max(1, target / 10);
    const auto begin = Clock::now();
    bool clean = true;
    while (soak.runs() < target) {
        if (!soak.run()) {
            return 1;
        }
        if (soak.runs() % step == 0 || soak.runs() == target) {
            clean = soak.sample(samples) && clean;
        }
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    print(samples);
    std::printf("%d launcher runs in %.1f s: %.2f s a run\n", soak.runs(), seconds,
                seconds / soak.runs());
    return clean && soak.handOversServed() ? 0 : 1;
}

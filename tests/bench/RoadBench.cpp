// Figures for the two roads that end in a keystroke, printed, not asserted, each beside the
// same road through road_floor.exe (a program that answers at once with one SendInput):
//   - button to keystroke: from the injection of a press on the simulated remote control to
//     the key-down seen by a low-level keyboard hook in this process;
//   - notification to keystroke: from posting the tile launcher's message to the key-down.
// Zapper and the floor run side by side, each with a button of its own, and take turns event
// by event, so that the machine's changing load falls on both alike. Then Zapper's private
// memory and handle count: after its start-up, after the first events (what the platform
// sets up on first use), and after 10,000 events.
//
//   road_bench [--quick] [--events N] [--growth N] [--samples FILE] [--zapper PATH]
//       N latency samples per road and program (default 1000); --growth: Zapper's events in
//       all before the last reading of memory and handles (default 10000); --samples: every
//       latency sample, one "road program microseconds" per line; --zapper: another build of
//       Zapper.exe in place of this build's (to compare two builds); --quick: a smoke run.
//   road_bench --idle
//       Starts Zapper as for the figures, prints "READY", keeps it running until a line or
//       the end arrives on standard input (at most 15 minutes), then stops it. tools/bench.sh
//       reads the host's accounting of the process meanwhile.
//   road_bench --requests N [--zapper PATH]
//       Starts Zapper and the floor as for the figures and prints "THREADS Z F", the ids of
//       their windows' threads in hexadecimal as a wineserver's log names them; after the
//       warm-up, runs N rounds of both roads through both, in turns, between two marks that
//       such a log shows: opens of the events named by kRequestsBegin and kRequestsEnd, which
//       do not exist. tools/bench.sh counts each thread's requests between the marks.
#include "BenchFigures.h"
#include "HidSimControl.h"
#include "KeyboardRecorder.h"
#include "ProcessFigures.h"
#include "RemoteButtons.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

constexpr DWORD kBoundMs = 10000;
constexpr DWORD kStartBoundMs = 60000;
constexpr DWORD kIdleBoundMs = 15 * 60 * 1000;
constexpr WPARAM kTvNotification = 0x0D67;
constexpr int kWarmUpEvents = 20;
constexpr wchar_t kFloorClass[] = L"KestrelRoadFloor";
constexpr wchar_t kNotifyMessageName[] = L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13";
constexpr wchar_t kRequestsBegin[] = L"KestrelRoadRequestsBegin";
constexpr wchar_t kRequestsEnd[] = L"KestrelRoadRequestsEnd";
// Found by the first poll of the wake-up code, and not one that Zapper acts on: its start-up
// ends after the one pause before the first poll.
constexpr char kBridgeScript[] = "WakeupCode=0x10\r\n";

// Zapper's two lines: Play (consumer 0xB0) holds F13 while it is pressed, so that the press
// and the release each end in a keystroke; the TV notification taps F14. The floor answers
// Pause (consumer 0xB1) with F15 in the same way, and its notification with F16.
void writeTable() {
    zapper_registry::reset();
    zapper_registry::writeMaster(L"1.0", {{L"BenchSetting",
                                           {
                                               L"Play,B0,C,1,0,0,0,0,,0,201,7C",
                                               L"TV,67,FF00,1,0,0,0,0,,0,200,7D",
                                           }}});
}

// A program on the roads: Zapper or the floor.
class Target {
public:
    virtual ~Target() = default;
    virtual bool start() = 0;
    virtual void stop() = 0;
    virtual HWND window() const = 0;
    virtual DWORD processId() const = 0;
};

class ZapperTarget : public Target {
public:
    explicit ZapperTarget(const std::wstring& otherBuild = L"") {
        install_.bridgeScript(kBridgeScript);
        if (!otherBuild.empty()) {
            copyInto(otherBuild, install_.program());
        }
    }
    bool start() override {
        process_ = install_.start();
        window_ = ZapperInstall::waitUntilReady(kStartBoundMs);
        return window_ != nullptr;
    }
    void stop() override {
        if (!install_.stop(process_)) {
            process_.terminate();
        }
        window_ = nullptr;
    }
    HWND window() const override { return window_; }
    DWORD processId() const override { return process_.id(); }

private:
    ZapperInstall install_{ZapperBuild::Shipped}; // the figures are the shipped program's
    ChildProcess process_;
    HWND window_ = nullptr;
};

class FloorTarget : public Target {
public:
    bool start() override {
        process_ = ChildProcess::start(binPath(L"road_floor.exe"));
        waitUntil([this] { return (window_ = ::FindWindowW(kFloorClass, nullptr)) != nullptr; },
                  kStartBoundMs);
        DWORD_PTR ignored = 0;
        return window_ &&
               ::SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, kBoundMs, &ignored) != 0;
    }
    void stop() override {
        if (window_) {
            ::PostMessageW(window_, WM_CLOSE, 0, 0);
        }
        if (!process_.wait(kBoundMs)) {
            process_.terminate();
        }
        window_ = nullptr;
    }
    HWND window() const override { return window_; }
    DWORD processId() const override { return process_.id(); }

private:
    ChildProcess process_;
    HWND window_ = nullptr;
};

// One program's end of the roads: its button and the keys it answers with.
struct Ends {
    std::uint16_t button;
    DWORD buttonKey;
    DWORD notifyKey;
};
constexpr Ends kZapperEnds = {0xB0, VK_F13, VK_F14};
constexpr Ends kFloorEnds = {0xB1, VK_F15, VK_F16};

// Drives the roads and times them against the keyboard hook's clock.
class Roads {
public:
    bool ready() {
        khs_status status = {};
        return keys_.installed() && control_.open() == ERROR_SUCCESS &&
               waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kBoundMs) &&
               waitUntil(
                   [&] {
                       return control_.status(status) == ERROR_SUCCESS &&
                              hidsim::allDevicesReady(status);
                   },
                   kBoundMs);
    }

    // A press and its release; the latency is the press's, to its key-down. Each event ends
    // once `window` is idle again, so that none starts while the last one is still handled.
    bool button(HWND window, const Ends& ends, double& latency) {
        keys_.clear();
        const hidsim::Report press = hidsim::pressReport({KHS_REMOTE_CONSUMER, ends.button});
        const double start = bench::nowMicroseconds();
        if (control_.inject(KHS_REMOTE_CONSUMER, press.data(), press.size()) != ERROR_SUCCESS ||
            !keys_.waitForCount(1, kBoundMs)) {
            return false;
        }
        latency = bench::microsecondsAt(keys_.keys()[0].seenAt) - start;
        if (control_.inject(KHS_REMOTE_CONSUMER, release_.data(), release_.size()) !=
                ERROR_SUCCESS ||
            !keys_.waitForCount(2, kBoundMs)) {
            return false;
        }
        const std::vector<KeyStroke> seen = keys_.keys();
        return seen.size() == 2 && seen[0] == KeyStroke{ends.buttonKey, false} &&
               seen[1] == KeyStroke{ends.buttonKey, true} && idle(window);
    }

    // One notification; the latency is to the key-down of the tap it ends in.
    bool notify(HWND window, const Ends& ends, double& latency) {
        keys_.clear();
        const double start = bench::nowMicroseconds();
        if (!::PostMessageW(window, notifyMessage_, kTvNotification, 0) ||
            !keys_.waitForCount(2, kBoundMs)) {
            return false;
        }
        const std::vector<KeyStroke> seen = keys_.keys();
        latency = bench::microsecondsAt(seen[0].seenAt) - start;
        return seen.size() == 2 && seen[0] == KeyStroke{ends.notifyKey, false} &&
               seen[1] == KeyStroke{ends.notifyKey, true} && idle(window);
    }

private:
    // A sent message is handled only once the program waits for messages again.
    static bool idle(HWND window) {
        DWORD_PTR ignored = 0;
        return ::SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_NORMAL, kBoundMs, &ignored) != 0;
    }

    hidsim::Control control_;
    KeyboardRecorder keys_;
    const hidsim::Report release_ = hidsim::releaseReport(KHS_REMOTE_CONSUMER);
    const UINT notifyMessage_ = ::RegisterWindowMessageW(kNotifyMessageName);
};

struct Series {
    std::vector<double> button;
    std::vector<double> notify;
};

// `events` rounds of both roads through both programs, in turns; each sample is kept when
// `keep`. False when an event did not end in its keystrokes.
bool runRounds(Roads& roads, Target& zapper, Target& floor, int events, bool keep, Series& suite,
               Series& floorSeries) {
    double latency = 0;
    for (int i = 0; i < events; ++i) {
        // Turn about, so that neither always comes first after the other.
        const bool zapperFirst = i % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            const bool isZapper = (turn == 0) == zapperFirst;
            const Ends& ends = isZapper ? kZapperEnds : kFloorEnds;
            Series& series = isZapper ? suite : floorSeries;
            const HWND window = (isZapper ? zapper : floor).window();
            if (!roads.button(window, ends, latency)) {
                return false;
            }
            if (keep) {
                series.button.push_back(latency);
            }
            if (!roads.notify(window, ends, latency)) {
                return false;
            }
            if (keep) {
                series.notify.push_back(latency);
            }
        }
    }
    return true;
}

struct ProcessCounters {
    double privateKiB = -1;
    long handles = -1;
};

ProcessCounters countersOf(DWORD processId) {
    ProcessCounters counters;
    const HANDLE process =
        ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, processId);
    if (!process) {
        return counters;
    }
    const ProcessFigures figures = processFigures(processId, process);
    ::CloseHandle(process);
    counters.privateKiB = static_cast<double>(figures.privateBytes) / 1024.0;
    counters.handles = static_cast<long>(figures.handles);
    return counters;
}

// Zapper handles five events in each round: its own press, release and notification, and the
// floor's press and release, which it decodes and finds no line for.
constexpr int kZapperEventsPerRound = 5;
// Zapper alone: a press, its release and a notification.
constexpr int kZapperEventsPerOwnRound = 3;

std::string describe(const ProcessCounters& counters) {
    char text[96];
    std::snprintf(text, sizeof text, "%.0f KiB private, %ld handles", counters.privateKiB,
                  counters.handles);
    return text;
}

DWORD WINAPI readLine(void*) {
    const HANDLE input = ::GetStdHandle(STD_INPUT_HANDLE);
    char byte = 0;
    DWORD read = 0;
    while (::ReadFile(input, &byte, 1, &read, nullptr) && read == 1 && byte != '\n') {
    }
    return 0;
}

int runIdle() {
    writeTable();
    ZapperTarget zapper;
    if (!zapper.start()) {
        std::fprintf(stderr, "road_bench: Zapper did not start\n");
        zapper.stop();
        zapper_registry::reset();
        return 1;
    }
    std::printf("READY %lu\n", zapper.processId());
    std::fflush(stdout);
    // Until a line or the end of the input, in bounds.
    const HANDLE reader = ::CreateThread(nullptr, 0, readLine, nullptr, 0, nullptr);
    if (!reader || ::WaitForSingleObject(reader, kIdleBoundMs) != WAIT_OBJECT_0) {
        std::fprintf(stderr, "road_bench: no word from standard input; stopping\n");
    }
    if (reader) {
        ::CloseHandle(reader);
    }
    zapper.stop();
    zapper_registry::reset();
    return 0;
}

// A mark in the wineserver's log: the open of an event that nobody made.
void markRequestLog(const wchar_t* name) {
    const HANDLE event = ::OpenEventW(SYNCHRONIZE, FALSE, name);
    if (event) {
        ::CloseHandle(event);
    }
}

int runRequests(int rounds, const std::wstring& otherZapper) {
    Roads roads;
    if (!roads.ready()) {
        std::fprintf(stderr, "road_bench: no keyboard hook, simulated remote or session "
                             "foreground\n");
        return 1;
    }
    writeTable();
    ZapperTarget zapper(otherZapper);
    FloorTarget floor;
    if (!zapper.start() || !floor.start()) {
        std::fprintf(stderr, "road_bench: Zapper or the floor did not start\n");
        zapper.stop();
        floor.stop();
        zapper_registry::reset();
        return 1;
    }
    std::printf("THREADS %04lx %04lx\n", ::GetWindowThreadProcessId(zapper.window(), nullptr),
                ::GetWindowThreadProcessId(floor.window(), nullptr));
    Series unused;
    bool ok = runRounds(roads, zapper, floor, kWarmUpEvents, false, unused, unused);
    markRequestLog(kRequestsBegin);
    ok = ok && runRounds(roads, zapper, floor, rounds, false, unused, unused);
    markRequestLog(kRequestsEnd);
    zapper.stop();
    floor.stop();
    zapper_registry::reset();
    if (!ok) {
        std::fprintf(stderr, "road_bench: an event did not end in its keystrokes\n");
        return 1;
    }
    std::printf("ROUNDS %d\n", rounds);
    return 0;
}

void writeSamples(const std::string& path, const Series& suite, const Series& floor) {
    std::ofstream out(path);
    const auto write = [&](const char* road, const char* program,
                           const std::vector<double>& samples) {
        for (double sample : samples) {
            out << road << ' ' << program << ' ' << sample << '\n';
        }
    };
    write("button", "suite", suite.button);
    write("button", "floor", floor.button);
    write("notify", "suite", suite.notify);
    write("notify", "floor", floor.notify);
}

} // namespace

int main(int argc, char** argv) {
    int events = 1000;
    int growth = 10000;
    int requestRounds = 0;
    std::string samplesPath;
    std::wstring otherZapper;
    for (int i = 1; i < argc; ++i) {
        const std::string option = argv[i];
        if (option == "--idle") {
            return runIdle();
        } else if (option == "--requests" && i + 1 < argc) {
            requestRounds = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--zapper" && i + 1 < argc) {
            const std::string path = argv[++i];
            otherZapper.assign(path.begin(), path.end());
        } else if (option == "--quick") {
            events = 10;
            growth = 200;
        } else if (option == "--events" && i + 1 < argc) {
            events = std::max(1, std::atoi(argv[++i]));
        } else if (option == "--growth" && i + 1 < argc) {
            growth = std::max(0, std::atoi(argv[++i]));
        } else if (option == "--samples" && i + 1 < argc) {
            samplesPath = argv[++i];
        } else {
            std::fprintf(
                stderr,
                "usage: road_bench [--quick] [--events N] [--growth N] "
                "[--samples FILE] [--zapper PATH] | --idle | --requests N [--zapper PATH]\n");
            return 2;
        }
    }
    if (requestRounds > 0) {
        return runRequests(requestRounds, otherZapper);
    }

    Roads roads;
    if (!roads.ready()) {
        std::fprintf(stderr, "road_bench: no keyboard hook, simulated remote or session "
                             "foreground\n");
        return 1;
    }
    writeTable();
    ZapperTarget zapper(otherZapper);
    FloorTarget floor;
    const bool started = zapper.start();
    const ProcessCounters afterStart = countersOf(zapper.processId());
    if (!started || !floor.start()) {
        std::fprintf(stderr, "road_bench: Zapper or the floor did not start\n");
        zapper.stop();
        floor.stop();
        zapper_registry::reset();
        return 1;
    }
    Series suite;
    Series floorSeries;
    bool ok = runRounds(roads, zapper, floor, kWarmUpEvents, false, suite, floorSeries);
    const ProcessCounters afterWarmUp = countersOf(zapper.processId());
    ok = ok && runRounds(roads, zapper, floor, events, true, suite, floorSeries);
    int handled = (kWarmUpEvents + events) * kZapperEventsPerRound;
    double latency = 0;
    while (ok && handled < growth) {
        ok = roads.button(zapper.window(), kZapperEnds, latency) &&
             roads.notify(zapper.window(), kZapperEnds, latency);
        handled += kZapperEventsPerOwnRound;
    }
    const ProcessCounters afterAll = countersOf(zapper.processId());
    zapper.stop();
    floor.stop();
    zapper_registry::reset();
    if (!ok) {
        std::fprintf(stderr, "road_bench: an event did not end in its keystrokes\n");
        return 1;
    }

    bench::printLatency("button to keystroke", bench::summarize(suite.button),
                        bench::summarize(floorSeries.button), 1.2, 1.5);
    bench::printLatency("notification to keystroke", bench::summarize(suite.notify),
                        bench::summarize(floorSeries.notify), 1.2, 1.5);
    if (!samplesPath.empty()) {
        writeSamples(samplesPath, suite, floorSeries);
    }
    const int warmUpEvents = kWarmUpEvents * kZapperEventsPerRound;
    std::printf("Zapper after start-up: %s; after %d events: %s; after %d events: %s\n",
                describe(afterStart).c_str(), warmUpEvents, describe(afterWarmUp).c_str(), handled,
                describe(afterAll).c_str());
    const std::string span =
        " after " + std::to_string(handled) + " events / after " + std::to_string(warmUpEvents);
    bench::printRatio("Zapper private memory" + span, afterAll.privateKiB, afterWarmUp.privateKiB,
                      "KiB", 1.0);
    bench::printRatio("Zapper handles" + span, static_cast<double>(afterAll.handles),
                      static_cast<double>(afterWarmUp.handles), "handles", 1.0);
    return 0;
}

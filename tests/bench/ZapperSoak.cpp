// A long run of the shipped Zapper.exe, printed, not asserted: button reports through the
// simulated remote's control channel (driver, Wine's HID class, raw input) and the tile
// launcher's notifications posted to its window, in a fixed mix of ordinary and hold keys,
// lines behind conditions (a window test that fails, the firmware's Rozuroz IV state), the 3D
// button and, now and then, a run command that starts a recording stand-in. Zapper's handles,
// private bytes, working set and threads are taken at 0 events, at every tenth of the run and at
// its end, each time once every keystroke so far has reached the session; then the event rate.
//
//   zapper_soak [--quick] [EVENTS]     EVENTS defaults to 100,000; --quick runs 2,000
//
// It needs the test session (tools/soak.sh starts one): the simulated remote and the desktop
// stand-in. Exit code 1 when a keystroke or a start went missing.
#include "HidSimControl.h"
#include "ProcessFigures.h"
#include "KeyboardRecorder.h"
#include "RecorderLog.h"
#include "TestSupport.h"
#include "ZapperHarness.h"

#include <windows.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

using namespace testing_support;

namespace {

using Clock = std::chrono::steady_clock;

constexpr DWORD kCatchUpMs = 60000;
constexpr DWORD kSettleMs = 10000;
constexpr int kInjectAttempts = 5;
constexpr long long kEventsPerCycle = 10;
constexpr size_t kKeysPerCycle = 12;   // six lines of one key each, down and up
constexpr long long kThreeDEvery = 10; // cycles; the 3D button: 2 events, 2 keys
constexpr long long kRunEvery = 500;   // cycles; a run command: 2 events, one process start
constexpr size_t kKeysInFlight = 20 * kKeysPerCycle;

constexpr WPARAM kNotifyTV = 0x0D67;
constexpr WPARAM kNotifyRecord = 0x0D63;
constexpr std::uint8_t kStop = 0xB7;
constexpr std::uint8_t kPlay = 0xB0;
constexpr std::uint8_t kWindowLine = 0xB5;
constexpr std::uint8_t kRozurozLine = 0xB4;
constexpr std::uint8_t kRunLine = 0xB3;
constexpr std::uint8_t kThreeD = 0x90;

// One line per kind of work; each key line presses a key that nothing else uses (F13 to F19).
const std::vector<std::wstring> kTable = {
    L"Key,B7,C,1,0,0,0,0,,0,200,7C",
    L"Hold,B0,C,1,0,0,0,0,,0,201,7D",
    L"Window,B5,C,1,0,0,404,0,KestrelSoakNoSuchWindow,0,200,41", // never holds
    L"Fallback,B5,C,1,0,0,0,0,,0,200,7E",
    L"RozurozIV,B4,C,1,0,0,804,0,,0,200,7F", // holds while the firmware says active
    L"TV,67,FF00,1,0,0,0,0,,0,200,80",
    L"Record,B2,C,1,0,0,0,0,,0,200,81",
    L"ThreeD,90,FF00,1,0,0,0,0,,0,200,82",
    L"Run,B3,C,1,0,0,0,0,,0,101,Tunerdesk.exe /Guide",
};

struct Sample {
    long long events;
    ProcessFigures figures;
};

class Soak {
public:
    bool start() {
        if (!waitUntil([] { return ::GetForegroundWindow() != nullptr; }, kSettleMs)) {
            std::fprintf(stderr, "no desktop: start the test session first (tools/soak.sh)\n");
            return false;
        }
        zapper_registry::reset();
        zapper_registry::writeMaster(L"1.0", {{L"SoakSetting", kTable}});
        install_.bridgeScript("InstantTVError=0\r\nInstantTVService=0x12\r\n");
        if (!placeRecorder(recorder())) {
            std::fprintf(stderr, "cannot place the recorder\n");
            return false;
        }
        zapper_ = install_.start();
        window_ = ZapperInstall::waitUntilReady(30000);
        process_ = ::OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, zapper_.id());
        if (!window_ || !process_ || !keyboard_.installed() || control_.open() != ERROR_SUCCESS) {
            std::fprintf(stderr,
                         "Zapper, its process, the keyboard hook or the remote is missing\n");
            return false;
        }
        notifyMessage_ = ::RegisterWindowMessageW(L"9C41D7B2-3E6A-4F05-B1D8-72A5C0E94F13");
        return true;
    }

    ~Soak() {
        if (zapper_.started()) {
            install_.stop(zapper_);
        }
        if (process_) {
            ::CloseHandle(process_);
        }
        zapper_registry::reset();
    }

    // One cycle: 10 events and 12 keystrokes, now and then the 3D button and a run command.
    bool cycle() {
        if (!click(KHS_REMOTE_CONSUMER, kStop) || !click(KHS_REMOTE_CONSUMER, kPlay) ||
            !click(KHS_REMOTE_CONSUMER, kWindowLine) || !click(KHS_REMOTE_CONSUMER, kRozurozLine)) {
            return false;
        }
        ::PostMessageW(window_, notifyMessage_, kNotifyTV, 0);
        ::PostMessageW(window_, notifyMessage_, kNotifyRecord, 0);
        events_ += kEventsPerCycle;
        keysExpected_ += kKeysPerCycle;
        ++cycles_;
        if (cycles_ % kThreeDEvery == 0) {
            // Reports of two devices may reach Zapper in either order: one device at a time,
            // so that each release follows its own press.
            if (!hidsim::waitUntilSettled(kSettleMs) || !click(KHS_REMOTE_FF00, kThreeD) ||
                !hidsim::waitUntilSettled(kSettleMs)) {
                return false;
            }
            events_ += 2;
            keysExpected_ += 2;
        }
        if (cycles_ % kRunEvery == 0) {
            if (!click(KHS_REMOTE_CONSUMER, kRunLine)) {
                return false;
            }
            events_ += 2;
            ++runs_;
        }
        // Never more than a few cycles ahead of what Zapper has done.
        if (keysExpected_ > kKeysInFlight &&
            !keyboard_.waitForCount(keysExpected_ - kKeysInFlight, kCatchUpMs)) {
            std::fprintf(stderr, "Zapper fell behind: %zu keystrokes of %zu after %lld events\n",
                         keyboard_.keys().size(), keysExpected_, events_);
            return false;
        }
        return true;
    }

    // Once every keystroke so far has arrived.
    bool sample(std::vector<Sample>& samples) {
        if (!keyboard_.waitForCount(keysExpected_, kCatchUpMs)) {
            std::fprintf(stderr, "keystrokes missing: %zu of %zu after %lld events\n",
                         keyboard_.keys().size(), keysExpected_, events_);
            return false;
        }
        keysSeen_ += keyboard_.keys().size();
        keyboard_.clear();
        keysExpected_ = 0;
        const Sample taken = {events_, processFigures(zapper_.id(), process_)};
        samples.push_back(taken);
        return true;
    }

    // Every run command's start reached the recorder.
    bool runsRecorded() const {
        const size_t recorded = awaitRecorderRecords(recorder(), runs_, kSettleMs).size();
        if (recorded != runs_) {
            std::fprintf(stderr, "run commands: %zu starts recorded of %zu\n", recorded, runs_);
            return false;
        }
        return true;
    }

    long long events() const { return events_; }
    size_t keysSeen() const { return keysSeen_; }
    size_t runs() const { return runs_; }
    bool stillRunning() const { return zapper_.running(); }

private:
    std::filesystem::path recorder() const { return install_.folder().path() / L"Tunerdesk.exe"; }

    bool inject(khs_device_index device, const std::vector<std::uint8_t>& report) {
        for (int attempt = 0; attempt < kInjectAttempts; ++attempt) {
            if (control_.inject(device, report.data(), report.size()) == ERROR_SUCCESS) {
                return true;
            }
            // The device's queue is full: wait until the HID class has read it.
            hidsim::waitUntilSettled(kSettleMs);
        }
        std::fprintf(stderr, "the device refused a report after %lld events\n", events_);
        return false;
    }

    bool click(khs_device_index device, std::uint8_t code) {
        if (device == KHS_REMOTE_FF00) {
            return inject(device, {KHS_FF00_REPORT_ID, 0, 0, 0, 0, code, 0, 0}) &&
                   inject(device, {KHS_FF00_REPORT_ID, 0, 0, 0, 0, 0, 0, 0});
        }
        return inject(device, {KHS_CONSUMER_REPORT_ID, code, 0}) &&
               inject(device, {KHS_CONSUMER_REPORT_ID, 0, 0});
    }

    ZapperInstall install_{ZapperBuild::Shipped}; // the figures are the shipped program's
    ChildProcess zapper_;
    HWND window_ = nullptr;
    HANDLE process_ = nullptr;
    UINT notifyMessage_ = 0;
    KeyboardRecorder keyboard_;
    hidsim::Control control_;
    long long events_ = 0;
    long long cycles_ = 0;
    size_t keysExpected_ = 0;
    size_t keysSeen_ = 0;
    size_t runs_ = 0;
};

void print(const std::vector<Sample>& samples) {
    std::printf("%10s %8s %12s %12s %8s\n", "events", "handles", "private KB", "working KB",
                "threads");
    for (const Sample& s : samples) {
        std::printf("%10lld %8lu %12lu %12lu %8lu\n", s.events,
                    static_cast<unsigned long>(s.figures.handles),
                    static_cast<unsigned long>(s.figures.privateBytes / 1024),
                    static_cast<unsigned long>(s.figures.workingSet / 1024),
                    static_cast<unsigned long>(s.figures.threads));
    }
}

} // namespace

int main(int argc, char** argv) {
    long long target = 100000;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--quick") {
            target = 2000;
        } else {
            target = std::max(100LL, std::atoll(argv[i]));
        }
    }
    Soak soak;
    if (!soak.start()) {
        return 1;
    }
    std::vector<Sample> samples;
    if (!soak.sample(samples)) {
        return 1;
    }
    const long long step = target / 10;
    long long nextSample = step;
    const auto begin = Clock::now();
    while (soak.events() < target) {
        if (!soak.cycle()) {
            return 1;
        }
        if (soak.events() >= nextSample) {
            if (!soak.sample(samples)) {
                return 1;
            }
            nextSample += step;
        }
    }
    if (samples.back().events != soak.events() && !soak.sample(samples)) {
        return 1;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - begin).count();
    print(samples);
    std::printf("%lld events in %.1f s: %.0f events/s; %zu keystrokes, %zu program starts\n",
                soak.events(), seconds, static_cast<double>(soak.events()) / seconds,
                soak.keysSeen(), soak.runs());
    if (!soak.stillRunning() || !soak.runsRecorded()) {
        return 1;
    }
    return 0;
}

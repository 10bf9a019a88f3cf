// Replaces common/Waits.cpp at link time in the test programs that link it.
#include "RecordedWaits.h"

#include "DebugOutput.h"
#include "Waits.h"

#include <algorithm>
#include <mutex>

namespace recorded_waits {

namespace {

// One instance is shared by every thread of the test program, and each field is read or written
// only while its mutex is held. cut starts at INFINITE, so object waits keep their full bound
// until cutObjectWaitsTo is called.
struct Record {
    std::mutex mutex;
    std::vector<DWORD> pauses;
    std::vector<DWORD> waitBounds;
    std::function<void(DWORD)> hook;
    DWORD cut = INFINITE;
};

// A function-local static is built on first use, so it exists even when a pause happens before
// other files finish their static initialisation.
Record& record() {
    static Record instance;
    return instance;
}

} // namespace

std::vector<DWORD> pauses() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().pauses;
}

std::vector<DWORD> waitBounds() {
    std::lock_guard<std::mutex> lock(record().mutex);
    return record().waitBounds;
}

void reset() {
    std::lock_guard<std::mutex> lock(record().mutex);
    record().pauses.clear();
    record().waitBounds.clear();
    record().hook = nullptr;
    record().cut = INFINITE;
}

void onPause(std::function<void(DWORD)> hook) {
    std::lock_guard<std::mutex> lock(record().mutex);
    record().hook = std::move(hook);
}

void cutObjectWaitsTo(DWORD milliseconds) {
    std::lock_guard<std::mutex> lock(record().mutex);
    record().cut = milliseconds;
}

} // namespace recorded_waits

// As the platform's versions do, held debugger texts go out first.
void pauseFor(DWORD milliseconds) noexcept {
    handDebugOutputOver();
    // The hook is copied under the lock and called after the lock is released. A hook that calls
    // pauses, reset or onPause therefore does not block on the mutex, which is not recursive.
    std::function<void(DWORD)> hook;
    {
        std::lock_guard<std::mutex> lock(recorded_waits::record().mutex);
        recorded_waits::record().pauses.push_back(milliseconds);
        hook = recorded_waits::record().hook;
    }
    if (hook) {
        hook(milliseconds);
    }
}

DWORD waitForObject(HANDLE object, DWORD timeoutMs) noexcept {
    handDebugOutputOver();
    DWORD cut = INFINITE;
    {
        std::lock_guard<std::mutex> lock(recorded_waits::record().mutex);
        recorded_waits::record().waitBounds.push_back(timeoutMs);
        cut = recorded_waits::record().cut;
    }
    // The bound asked for is what gets recorded, but the real wait uses the smaller of that bound
    // and the cut. For example, timeoutMs 30000 with a cut of 50 waits at most 50 ms and records
    // 30000.
    return ::WaitForSingleObject(object, std::min(timeoutMs, cut));
}

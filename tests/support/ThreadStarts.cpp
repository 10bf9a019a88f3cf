#include "ThreadStarts.h"

#include "UniqueHandle.h"

#include <tlhelp32.h>

#include <algorithm>
#include <chrono>
#include <vector>

namespace {

// The threads that ran their attach notifications and have not ended, by id.
SRWLOCK startedLock = SRWLOCK_INIT;
std::vector<DWORD>* startedThreads = nullptr; // never freed: threads may end after main
// Set at every start, so that a waiter looks again. Never closed: threads may start or end
// while the process ends.
const HANDLE threadStarted = ::CreateEventW(nullptr, FALSE, FALSE, nullptr);
// A thread that ends while it starts sets no event: the list is looked at again this often.
constexpr DWORD kLookAgainMs = 50;

void NTAPI noteThreadEvent(PVOID, DWORD reason, PVOID) {
    if (reason != DLL_THREAD_ATTACH && reason != DLL_THREAD_DETACH) {
        return;
    }
    const DWORD id = ::GetCurrentThreadId();
    ::AcquireSRWLockExclusive(&startedLock);
    if (!startedThreads) {
        startedThreads = new std::vector<DWORD>;
    }
    if (reason == DLL_THREAD_ATTACH) {
        startedThreads->push_back(id);
    } else {
        startedThreads->erase(std::remove(startedThreads->begin(), startedThreads->end(), id),
                              startedThreads->end());
    }
    ::ReleaseSRWLockExclusive(&startedLock);
    if (reason == DLL_THREAD_ATTACH && threadStarted) {
        ::SetEvent(threadStarted);
    }
}

bool hasStarted(DWORD id) {
    ::AcquireSRWLockShared(&startedLock);
    const bool started = startedThreads && std::find(startedThreads->begin(), startedThreads->end(),
                                                     id) != startedThreads->end();
    ::ReleaseSRWLockShared(&startedLock);
    return started;
}

// Every thread of this process but the calling one, as the system lists them: from the moment
// they are created.
std::vector<DWORD> otherThreads() {
    std::vector<DWORD> threads;
    const UniqueFileHandle snapshot(::CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0));
    if (!snapshot.valid()) {
        return threads;
    }
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Thread32First(snapshot.get(), &entry); more;
         more = ::Thread32Next(snapshot.get(), &entry)) {
        if (entry.th32OwnerProcessID == ::GetCurrentProcessId() &&
            entry.th32ThreadID != ::GetCurrentThreadId()) {
            threads.push_back(entry.th32ThreadID);
        }
    }
    return threads;
}

bool othersStarted() {
    const std::vector<DWORD> threads = otherThreads();
    return std::all_of(threads.begin(), threads.end(), hasStarted);
}

} // namespace

// The loader runs the callbacks listed between the runtime's .CRT$XLA and .CRT$XLZ in every
// thread that starts or ends.
extern "C" __attribute__((section(".CRT$XLS"), used))
const PIMAGE_TLS_CALLBACK suiteThreadStartCallback = noteThreadEvent;

namespace thread_starts {

bool awaitOtherThreadsStarted(DWORD timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        if (othersStarted()) {
            return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !threadStarted) {
            return false;
        }
        ::WaitForSingleObject(threadStarted,
                              static_cast<DWORD>(std::min<long long>(left.count(), kLookAgainMs)));
    }
}

} // namespace thread_starts

#include "ProcessFigures.h"

#include <psapi.h>
#include <tlhelp32.h>

namespace {

// Handle values are multiples of four from four up; a table fills its lowest free slot first,
// so a run this long of values that name nothing is past its last handle.
constexpr ULONG_PTR kHandleValueStep = 4;
constexpr DWORD kFreeValuesAtTheEnd = 1024;
constexpr DWORD kMostHandleValues = 1u << 20;

// Whether `value` names a handle in `process`: a duplicate of it can be made (and is closed
// again at once).
bool namesAHandle(HANDLE process, ULONG_PTR value) {
    HANDLE duplicate = nullptr;
    if (!::DuplicateHandle(process, reinterpret_cast<HANDLE>(value), ::GetCurrentProcess(),
                           &duplicate, 0, FALSE, DUPLICATE_SAME_ACCESS)) {
        return false;
    }
    ::CloseHandle(duplicate);
    return true;
}

} // namespace

// Counted one handle value at a time rather than from the system's list of every handle:
// Wine 8's server faults when it lists a process whose handle table is still empty, which is
// every process in its first moments, and the tests start processes all the time.
DWORD handleCount(DWORD processId) {
    const bool self = processId == ::GetCurrentProcessId();
    const HANDLE process =
        self ? ::GetCurrentProcess() : ::OpenProcess(PROCESS_DUP_HANDLE, FALSE, processId);
    if (!process) {
        return 0;
    }
    DWORD count = 0;
    DWORD freeInARow = 0;
    for (DWORD index = 1; index < kMostHandleValues && freeInARow < kFreeValuesAtTheEnd; ++index) {
        if (namesAHandle(process, index * kHandleValueStep)) {
            ++count;
            freeInARow = 0;
        } else {
            ++freeInARow;
        }
    }
    if (!self) {
        ::CloseHandle(process);
    }
    return count;
}

std::map<DWORD, DWORD> handlesByProcess() {
    std::map<DWORD, DWORD> counts;
    for (const auto& [id, name] : runningProcesses()) {
        if (const DWORD handles = handleCount(id)) {
            counts[id] = handles;
        }
    }
    return counts;
}

std::map<DWORD, std::wstring> runningProcesses() {
    std::map<DWORD, std::wstring> processes;
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return processes;
    }
    PROCESSENTRY32W entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
         more = ::Process32NextW(snapshot, &entry)) {
        processes[entry.th32ProcessID] = entry.szExeFile;
    }
    ::CloseHandle(snapshot);
    return processes;
}

ProcessFigures processFigures(DWORD processId, HANDLE process) {
    ProcessFigures figures;
    figures.handles = handleCount(processId);
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (::GetProcessMemoryInfo(process, reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                               sizeof memory)) {
        // Windows gives the same figure in both; Wine fills only the first.
        figures.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
        figures.workingSet = memory.WorkingSetSize;
    }
    HANDLE snapshot = ::CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot != INVALID_HANDLE_VALUE) {
        PROCESSENTRY32W entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = ::Process32FirstW(snapshot, &entry); more;
             more = ::Process32NextW(snapshot, &entry)) {
            if (entry.th32ProcessID == processId) {
                figures.threads = entry.cntThreads;
            }
        }
        ::CloseHandle(snapshot);
    }
    return figures;
}

// What a process holds, as the benchmarks report it: its handles (counted value by value:
// Wine's GetProcessHandleCount answers 0), its private bytes, working set and threads, and the
// processes of the session.
#pragma once

#include <windows.h>

#include <cstddef>
#include <map>
#include <string>

struct ProcessFigures {
    DWORD handles = 0;
    SIZE_T privateBytes = 0; // the committed private memory ("Private Bytes")
    SIZE_T workingSet = 0;
    DWORD threads = 0;
};

// The figures of the process `processId`; `process` is a handle with query and read rights.
ProcessFigures processFigures(DWORD processId, HANDLE process);

// The handles of process `processId`; 0 when it cannot be opened.
DWORD handleCount(DWORD processId);

// The handles of every process, by process id.
std::map<DWORD, DWORD> handlesByProcess();

// The running processes by id, with their image names.
std::map<DWORD, std::wstring> runningProcesses();

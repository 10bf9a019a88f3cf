// What a process holds, as the benchmarks report it: its handles (from the system's list of
// every handle, which Wine keeps, where GetProcessHandleCount answers nothing for another
// process), its private bytes, working set and threads, and the processes of the session.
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

// The handles of every process, by process id; empty when the system cannot tell.
std::map<DWORD, DWORD> handlesByProcess();

// The running processes by id, with their image names.
std::map<DWORD, std::wstring> runningProcesses();

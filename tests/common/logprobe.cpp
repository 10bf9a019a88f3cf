// logprobe: a program that writes debug-log statements as its command line asks, so that
// tests can see what the log does with a given DbgLog.ini beside it.
//
//   logprobe ACTION [ACTION ...]
//     err|wrn|inf|trc TEXT   one statement at that level, TEXT as its "%s" argument
//     long N                 an INF statement whose message is N characters long
//     scope                  a function with a log scope that it leaves early
//     wait NAME              waits (at most 10 s) until the named event is set
//     signal NAME            sets the named event
//     threads N              two threads, started together, write N INF lines each:
//                            "A 0", "A 1", ... and "B 0", "B 1", ...
//     hold                   holds the debugger texts from now on (DebugOutput.h)
//     text TEXT              TEXT to the debugger output, held when holding
//     terminate              ends the program through std::terminate
#include "DebugLog.h"
#include "DebugOutput.h"

#include <windows.h>
#include <shellapi.h>

#include <cwchar>
#include <exception>
#include <string>

namespace {

int leaveEarly(int value) {
    LOG_SCOPE(L"leaveEarly");
    if (value > 0) {
        return value;
    }
    LOG_INF(L"%s", L"not reached");
    return 0;
}

HANDLE namedEvent(const wchar_t* name) {
    return ::CreateEventW(nullptr, TRUE, FALSE, name);
}

struct Writer {
    const wchar_t* name;
    unsigned long lines;
    HANDLE go;
};

DWORD WINAPI writeLines(void* parameter) {
    const Writer& writer = *static_cast<const Writer*>(parameter);
    ::WaitForSingleObject(writer.go, INFINITE);
    for (unsigned long i = 0; i < writer.lines; ++i) {
        LOG_INF(L"%s %lu", writer.name, i);
    }
    return 0;
}

// Both threads start at one signal, so that their lines meet.
void writeFromTwoThreads(unsigned long lines) {
    HANDLE go = ::CreateEventW(nullptr, TRUE, FALSE, nullptr);
    Writer writers[] = {{L"A", lines, go}, {L"B", lines, go}};
    HANDLE threads[2] = {};
    for (int i = 0; i < 2; ++i) {
        threads[i] = ::CreateThread(nullptr, 0, writeLines, &writers[i], 0, nullptr);
    }
    ::SetEvent(go);
    ::WaitForMultipleObjects(2, threads, TRUE, INFINITE);
    for (HANDLE thread : threads) {
        ::CloseHandle(thread);
    }
    ::CloseHandle(go);
}

} // namespace

int wmain() {
    int argc = 0;
    wchar_t** argv = ::CommandLineToArgvW(::GetCommandLineW(), &argc);
    for (int i = 1; i < argc; ++i) {
        const std::wstring action = argv[i];
        const wchar_t* operand = i + 1 < argc ? argv[i + 1] : L"";
        if (action == L"err") {
            LOG_ERR(L"%s", operand);
            ++i;
        } else if (action == L"wrn") {
            LOG_WRN(L"%s", operand);
            ++i;
        } else if (action == L"inf") {
            LOG_INF(L"%s", operand);
            ++i;
        } else if (action == L"trc") {
            LOG_TRC(L"%s", operand);
            ++i;
        } else if (action == L"long") {
            std::wstring text(static_cast<size_t>(std::wcstoul(operand, nullptr, 10)), L'x');
            text.back() = L'!';
            LOG_INF(L"%s", text.c_str());
            ++i;
        } else if (action == L"scope") {
            leaveEarly(1);
        } else if (action == L"wait") {
            HANDLE event = namedEvent(operand);
            ::WaitForSingleObject(event, 10000);
            ::CloseHandle(event);
            ++i;
        } else if (action == L"threads") {
            writeFromTwoThreads(std::wcstoul(operand, nullptr, 10));
            ++i;
        } else if (action == L"signal") {
            HANDLE event = namedEvent(operand);
            ::SetEvent(event);
            ::CloseHandle(event);
            ++i;
        } else if (action == L"hold") {
            holdDebugOutput();
        } else if (action == L"text") {
            writeDebugOutput(operand);
            ++i;
        } else if (action == L"terminate") {
            std::terminate();
        } else {
            ::LocalFree(argv);
            return 2;
        }
    }
    ::LocalFree(argv);
    return 0;
}

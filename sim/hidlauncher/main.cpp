// hidlauncher: a stand-in for the maker's HID launcher service. It watches the simulated
// launcher device (0x5664/0x6B2E) through the HID stand-in's control channel; when output
// report 04 01 arrives, it connects to Tilehop's pipe, reads the zero-terminated request
// (OEM code page), records it, "carries it out" (a line in the record) and answers as told.
//
//   hidlauncher [--once] [--record FILE] [--connect-delay MS]
//               [--reply TEXT | --reply-hex HEX | --silent | --close | --no-connect]
//
//   --once            end after the first output report (default: serve until killed)
//   --record FILE     append the record to FILE (default: standard output)
//   --connect-delay   wait MS milliseconds before connecting
//   --reply TEXT      answer TEXT in the ANSI code page, no zero byte (default: OK)
//   --reply-hex HEX   answer exactly these bytes, e.g. 4F4B00 for "OK" and a zero byte
//   --silent          take the request, then neither answer nor close until Tilehop does
//   --close           take the request, then close without answering
//   --no-connect      record the report and never connect
//
// The record, one "key: value" line each, a hand-over ending with "end:":
//   ready: watching launcher 5664/6B2E     once, when watching (tests wait for it)
//   report: 04 01                          an output report the device received
//   connect: after 3 ms                    or "never, as told" / "failed, ..."
//   mutex: owned                           the hand-over mutex as this second process sees
//                                          it: owned, free or absent
//   request: switch                        the request, decoded for people (UTF-8)
//   request bytes: 73 77 69 74 63 68 00    exactly as read, zero byte included
//   action: show the desktop               or "launch PATH"
//   reply: OK                              or "none, pipe kept open" / "none, pipe closed"
//   reply bytes: 4F 4B
//   end: Tilehop closed the pipe after 2 ms
//
// The names below are written out here on purpose, not taken from Tilehop's headers: the
// service is another vendor's program, and a misspelt name must show in the tests.
#include "../support/SimHelpers.h"
#include "HidSimControl.h"
#include "KestrelHidSim.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr wchar_t kPipeName[] = L"\\\\.\\pipe\\KESTREL-Button-HID-Launcher-AppPath";
constexpr wchar_t kMutexName[] = L"PADMAIN_METRO_TO_DESKTOP_GLOBAL_MUTEX";
constexpr unsigned char kLaunchReport[] = {0x04, 0x01};
constexpr DWORD kPollMs = 2;
constexpr DWORD kConnectWithinMs = 5000;
// Bounds of the stand-in's own waits, so that it never hangs a test or the demo.
constexpr DWORD kRequestWithinMs = 10000;
constexpr DWORD kPeerCloseWithinMs = 30000;
constexpr size_t kMaxRequestBytes = 4096;

enum class Answer { Reply, Silent, Close, NoConnect };

struct Options {
    bool once = false;
    std::wstring recordFile;
    DWORD connectDelayMs = 0;
    Answer answer = Answer::Reply;
    std::string reply = "OK";
};

Options options;

using sim::toUtf8;

std::wstring fromCodePage(UINT codePage, const std::string& bytes) {
    if (bytes.empty()) {
        return {};
    }
    const int size = ::MultiByteToWideChar(codePage, 0, bytes.data(),
                                           static_cast<int>(bytes.size()), nullptr, 0);
    std::wstring result(static_cast<size_t>(size > 0 ? size : 0), L'\0');
    ::MultiByteToWideChar(codePage, 0, bytes.data(), static_cast<int>(bytes.size()), result.data(),
                          size);
    return result;
}

std::string hex(const unsigned char* data, size_t length) {
    std::string text;
    char byte[4];
    for (size_t i = 0; i < length; ++i) {
        std::snprintf(byte, sizeof byte, i ? " %02X" : "%02X", data[i]);
        text += byte;
    }
    return text;
}

std::string hex(const std::string& bytes) {
    return hex(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

bool parseHex(const std::wstring& text, std::string& bytes) {
    bytes.clear();
    std::wstring digits;
    for (wchar_t c : text) {
        if (c != L' ') {
            digits.push_back(c);
        }
    }
    if (digits.size() % 2) {
        return false;
    }
    for (size_t i = 0; i < digits.size(); i += 2) {
        wchar_t* end = nullptr;
        const std::wstring pair = digits.substr(i, 2);
        const unsigned long value = std::wcstoul(pair.c_str(), &end, 16);
        if (*end != L'\0') {
            return false;
        }
        bytes.push_back(static_cast<char>(value));
    }
    return true;
}

// Each line goes out at once, the file closed in between, so that a test can read the record
// while the service runs.
void record(const std::string& line) {
    const std::string text = line + "\r\n";
    if (options.recordFile.empty()) {
        std::fwrite(text.data(), 1, text.size(), stdout);
        std::fflush(stdout);
        return;
    }
    UniqueFileHandle file(::CreateFileW(options.recordFile.c_str(), FILE_APPEND_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    if (file) {
        ::WriteFile(file.get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    }
}

ULONGLONG elapsedSince(ULONGLONG start) {
    return ::GetTickCount64() - start;
}

// Overlapped I/O on the pipe with a bound; false on failure or time-out (the I/O cancelled).
bool pipeIo(HANDLE pipe, bool write, void* buffer, DWORD size, DWORD timeoutMs, DWORD& done) {
    done = 0;
    UniqueHandle event(::CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!event) {
        return false;
    }
    OVERLAPPED overlapped = {};
    overlapped.hEvent = event.get();
    const BOOL started = write ? ::WriteFile(pipe, buffer, size, nullptr, &overlapped)
                               : ::ReadFile(pipe, buffer, size, nullptr, &overlapped);
    if (!started && ::GetLastError() != ERROR_IO_PENDING) {
        return false;
    }
    if (::WaitForSingleObject(event.get(), timeoutMs) != WAIT_OBJECT_0) {
        ::CancelIoEx(pipe, &overlapped);
    }
    return ::GetOverlappedResult(pipe, &overlapped, &done, TRUE) != 0;
}

UniqueFileHandle connectPipe(std::string& failure) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        UniqueFileHandle pipe(::CreateFileW(kPipeName, GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_OVERLAPPED, nullptr));
        if (pipe) {
            return pipe;
        }
        const DWORD error = ::GetLastError();
        if (elapsedSince(start) >= kConnectWithinMs) {
            failure = "failed, " + toUtf8(hidsim::errorText(error));
            return pipe;
        }
        if (error == ERROR_PIPE_BUSY) {
            ::WaitNamedPipeW(kPipeName, kPollMs);
        } else {
            ::Sleep(kPollMs);
        }
    }
}

// How the hand-over mutex looks from here: owned by someone, free, or not there at all.
std::string mutexState() {
    UniqueHandle mutex(::OpenMutexW(SYNCHRONIZE | MUTEX_MODIFY_STATE, FALSE, kMutexName));
    if (!mutex) {
        return "absent";
    }
    const DWORD wait = ::WaitForSingleObject(mutex.get(), 0);
    if (wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED) {
        ::ReleaseMutex(mutex.get());
        return wait == WAIT_ABANDONED ? "abandoned" : "free";
    }
    return "owned";
}

// Reads up to and including the first zero byte.
bool readRequest(HANDLE pipe, std::string& bytes) {
    const ULONGLONG start = ::GetTickCount64();
    while (bytes.size() < kMaxRequestBytes) {
        char chunk[512];
        DWORD read = 0;
        const ULONGLONG spent = elapsedSince(start);
        if (spent >= kRequestWithinMs ||
            !pipeIo(pipe, false, chunk, sizeof chunk, static_cast<DWORD>(kRequestWithinMs - spent),
                    read) ||
            read == 0) {
            return false;
        }
        bytes.append(chunk, read);
        if (bytes.find('\0') != std::string::npos) {
            return true;
        }
    }
    return false;
}

void waitForPeerClose(HANDLE pipe) {
    const ULONGLONG start = ::GetTickCount64();
    for (;;) {
        char chunk[64];
        DWORD read = 0;
        const ULONGLONG spent = elapsedSince(start);
        if (spent >= kPeerCloseWithinMs) {
            record("end: Tilehop kept the pipe open; closed by the service after " +
                   std::to_string(spent) + " ms");
            return;
        }
        if (!pipeIo(pipe, false, chunk, sizeof chunk,
                    static_cast<DWORD>(kPeerCloseWithinMs - spent), read) &&
            ::GetLastError() != ERROR_OPERATION_ABORTED) {
            record("end: Tilehop closed the pipe after " + std::to_string(elapsedSince(start)) +
                   " ms");
            return;
        }
    }
}

void handOver() {
    const ULONGLONG reported = ::GetTickCount64();
    if (options.answer == Answer::NoConnect) {
        record("connect: never, as told");
        record("end: no connection");
        return;
    }
    if (options.connectDelayMs) {
        ::Sleep(options.connectDelayMs);
    }
    std::string failure;
    UniqueFileHandle pipe = connectPipe(failure);
    if (!pipe) {
        record("connect: " + failure);
        record("end: no connection");
        return;
    }
    record("connect: after " + std::to_string(elapsedSince(reported)) + " ms");
    record("mutex: " + mutexState());

    std::string bytes;
    const bool complete = readRequest(pipe.get(), bytes);
    const std::string text = bytes.substr(0, bytes.find('\0'));
    record("request: " + toUtf8(fromCodePage(CP_OEMCP, text)));
    record("request bytes: " + hex(bytes));
    if (!complete) {
        record("end: the request ended without its zero byte");
        return;
    }
    record(text == "switch" ? "action: show the desktop"
                            : "action: launch " + toUtf8(fromCodePage(CP_OEMCP, text)));

    switch (options.answer) {
    case Answer::Close:
        record("reply: none, pipe closed");
        pipe.reset();
        record("end: closed by the service");
        return;
    case Answer::Silent:
        record("reply: none, pipe kept open");
        break;
    default: {
        DWORD written = 0;
        const bool sent =
            pipeIo(pipe.get(), true, options.reply.data(), static_cast<DWORD>(options.reply.size()),
                   kRequestWithinMs, written) &&
            written == options.reply.size();
        record("reply: " + (sent ? toUtf8(fromCodePage(CP_ACP, options.reply)) : "failed"));
        record("reply bytes: " + hex(options.reply));
        break;
    }
    }
    waitForPeerClose(pipe.get());
}

bool isLaunchReport(const khs_output_report& report) {
    return report.device == KHS_LAUNCHER && report.length == sizeof kLaunchReport &&
           report.data[0] == kLaunchReport[0] && report.data[1] == kLaunchReport[1];
}

int usage() {
    std::fwprintf(stderr,
                  L"usage: hidlauncher [--once] [--record FILE] [--connect-delay MS]\n"
                  L"                   [--reply TEXT | --reply-hex HEX | --silent | --close |\n"
                  L"                    --no-connect]\n");
    return 2;
}

bool parseOptions(int argc, wchar_t** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::wstring option = argv[i];
        const bool hasValue = i + 1 < argc;
        if (option == L"--once") {
            options.once = true;
        } else if (option == L"--silent") {
            options.answer = Answer::Silent;
        } else if (option == L"--close") {
            options.answer = Answer::Close;
        } else if (option == L"--no-connect") {
            options.answer = Answer::NoConnect;
        } else if (option == L"--record" && hasValue) {
            options.recordFile = argv[++i];
        } else if (option == L"--connect-delay" && hasValue) {
            options.connectDelayMs = std::wcstoul(argv[++i], nullptr, 10);
        } else if (option == L"--reply" && hasValue) {
            const std::wstring text = argv[++i];
            options.answer = Answer::Reply;
            // The reply travels in the ANSI code page.
            const int size =
                ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                      nullptr, 0, nullptr, nullptr);
            options.reply.assign(static_cast<size_t>(size > 0 ? size : 0), '\0');
            ::WideCharToMultiByte(CP_ACP, 0, text.data(), static_cast<int>(text.size()),
                                  options.reply.data(), size, nullptr, nullptr);
        } else if (option == L"--reply-hex" && hasValue) {
            options.answer = Answer::Reply;
            if (!parseHex(argv[++i], options.reply)) {
                return false;
            }
        } else {
            return false;
        }
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    if (!parseOptions(argc, argv)) {
        return usage();
    }
    hidsim::Control control;
    const DWORD error = control.open();
    khs_output_log log = {};
    if (error != ERROR_SUCCESS || control.outputReports(log) != ERROR_SUCCESS) {
        std::fwprintf(stderr, L"hidlauncher: the simulated HID devices do not answer: %ls\n",
                      hidsim::errorText(error).c_str());
        return 1;
    }
    // Reports from before the start are not ours.
    unsigned seen = log.total;
    char ready[64];
    std::snprintf(ready, sizeof ready, "ready: watching launcher %04X/%04X", KHS_LAUNCHER_VENDOR_ID,
                  KHS_LAUNCHER_PRODUCT_ID);
    record(ready);
    for (;;) {
        ::Sleep(kPollMs);
        if (control.outputReports(log) != ERROR_SUCCESS) {
            continue;
        }
        if (log.total < seen) {
            seen = 0; // somebody cleared the device's record
        }
        const unsigned fresh = log.total - seen < log.count ? log.total - seen : log.count;
        seen = log.total;
        for (unsigned i = log.count - fresh; i < log.count; ++i) {
            const khs_output_report& report = log.reports[i];
            if (report.device != KHS_LAUNCHER) {
                continue;
            }
            record("report: " + hex(report.data, report.length));
            if (isLaunchReport(report)) {
                handOver();
            }
            if (options.once) {
                return 0;
            }
        }
    }
}

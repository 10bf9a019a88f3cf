// recorder: a stand-in for any program the suite starts (WinDVD.exe, Startpad.exe, a lumaset
// tool, a TV application, ...). Tests copy it under the name they need; each start appends one
// record to "<own file name>.log" beside the copy, then the copy exits with the code that tests
// chose.
//
// Record format (UTF-8, one "key=value" per line, a record ends with "end"):
//
//   record
//   pid=1234
//   bits=32                  32 or 64: the kind of process this copy runs as
//   folder=C:\work           the working folder at start
//   command="C:\x\WinDVD.exe" /play E:
//   arguments=/play E:       what the entry point received: the command line after the
//                            program's name, as the started program sees its arguments
//   foreground=65600         the foreground window at start, as a number (0: none)
//   created=133790000000000000  the process's creation time (FILETIME, 100 ns units): the
//                            same clock in every process, so records of several copies tell
//                            which was started first
//   startupFlags=0x1         dwFlags and wShowWindow of the start-up information the copy
//   showWindow=0             was given (GetStartupInfoW), as its starter asked to show it
//   error=...                only when a setting file below could not be read
//   end
//
// A copy that keeps a window (see ".window") appends, when the window gets WM_CLOSE:
//
//   window
//   pid=1234
//   message=WM_CLOSE
//   end
//
// Values are written as received, except that '%', CR and LF are written as %25, %0D and
// %0A so that every value stays on its line.
//
// Settings beside the copy, each optional:
//   <own file name>.exitcode   exit code, decimal or 0x hex (default 0)
//   <own file name>.delay      milliseconds to wait after writing the record (default none)
//   <own file name>.window     a window class name: after its record the copy keeps a hidden
//                              top-level window of that class until the window gets WM_CLOSE
//                              (for example the PC TV application's programme guide)
//   <own file name>.hang       with a window: milliseconds during which its thread answers no
//                              message, as a hung application's would not (default none)
// A setting file that holds no such number makes the copy exit with kBadSettingExitCode
// (Recorder.h).
//
// At its start, before anything else, the copy writes "[recorder] start" to the debugger
// output, as a program that says it runs, so that tests can order it among other texts.
//
// No console, and a window only when told: the copy runs unseen, as the real programs'
// stand-in must.
#include "../support/SimHelpers.h"
#include "Recorder.h"
#include "UniqueHandle.h"

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace {

std::wstring ownPath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            return path;
        }
        path.resize(path.size() * 2);
    }
}

std::wstring currentFolder() {
    const DWORD size = ::GetCurrentDirectoryW(0, nullptr);
    std::wstring folder(size, L'\0');
    const DWORD length = ::GetCurrentDirectoryW(size, folder.data());
    folder.resize(length < size ? length : 0);
    return folder;
}

using sim::toUtf8;

std::string escaped(const std::string& value) {
    std::string result;
    for (char c : value) {
        switch (c) {
        case '%':
            result += "%25";
            break;
        case '\r':
            result += "%0D";
            break;
        case '\n':
            result += "%0A";
            break;
        default:
            result += c;
        }
    }
    return result;
}

enum class Setting { Absent, Valid, Invalid };

// Reads a small setting file holding one decimal or 0x-hex number.
Setting readNumber(const std::wstring& path, std::uint32_t& value) {
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    if (!file) {
        return Setting::Absent;
    }
    char text[64] = {};
    DWORD read = 0;
    if (!::ReadFile(file.get(), text, sizeof text - 1, &read, nullptr)) {
        return Setting::Invalid;
    }
    std::string number(text, read);
    const auto isSpace = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!number.empty() && isSpace(number.back())) {
        number.pop_back();
    }
    size_t at = 0;
    while (at < number.size() && isSpace(number[at])) {
        ++at;
    }
    number.erase(0, at);

    unsigned base = 10;
    if (number.size() > 2 && number[0] == '0' && (number[1] == 'x' || number[1] == 'X')) {
        base = 16;
        number.erase(0, 2);
    }
    if (number.empty()) {
        return Setting::Invalid;
    }
    std::uint64_t result = 0;
    for (char c : number) {
        unsigned digit = 0;
        if (c >= '0' && c <= '9') {
            digit = static_cast<unsigned>(c - '0');
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = static_cast<unsigned>(c - 'a' + 10);
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = static_cast<unsigned>(c - 'A' + 10);
        } else {
            return Setting::Invalid;
        }
        result = result * base + digit;
        if (result > 0xFFFFFFFFull) {
            return Setting::Invalid;
        }
    }
    value = static_cast<std::uint32_t>(result);
    return Setting::Valid;
}

// The first line of a small setting file, as UTF-16; empty when the file is absent.
std::wstring readText(const std::wstring& path) {
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
    char text[256] = {};
    DWORD read = 0;
    if (!file || !::ReadFile(file.get(), text, sizeof text - 1, &read, nullptr)) {
        return {};
    }
    std::string line(text, read);
    line = line.substr(0, line.find_first_of("\r\n"));
    std::wstring result(line.size(), L'\0');
    const int length = ::MultiByteToWideChar(CP_UTF8, 0, line.data(), static_cast<int>(line.size()),
                                             result.data(), static_cast<int>(result.size()));
    result.resize(length > 0 ? static_cast<size_t>(length) : 0);
    return result;
}

// Appends in one write, so that records of copies running at once do not interleave.
void appendRecord(const std::wstring& logPath, const std::string& record) {
    UniqueFileHandle log(::CreateFileW(logPath.c_str(), FILE_APPEND_DATA,
                                       FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                       nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) {
        return;
    }
    DWORD written = 0;
    ::WriteFile(log.get(), record.data(), static_cast<DWORD>(record.size()), &written, nullptr);
}

std::wstring windowLogPath;

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        appendRecord(windowLogPath, "window\npid=" + std::to_string(::GetCurrentProcessId()) +
                                        "\nmessage=WM_CLOSE\nend\n");
        ::DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// Keeps a window of `windowClass` until it is closed; its thread first answers nothing for
// `hangMs`. False when the window could not be made.
bool keepWindow(HINSTANCE instance, const std::wstring& windowClass, DWORD hangMs) {
    WNDCLASSW description = {};
    description.lpfnWndProc = windowProcedure;
    description.hInstance = instance;
    description.lpszClassName = windowClass.c_str();
    if (!::RegisterClassW(&description) ||
        !::CreateWindowExW(0, windowClass.c_str(), L"", WS_OVERLAPPEDWINDOW, 0, 0, 0, 0, nullptr,
                           nullptr, instance, nullptr)) {
        return false;
    }
    if (hangMs > 0) {
        ::Sleep(hangMs);
    }
    MSG message;
    while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
        ::DispatchMessageW(&message);
    }
    return true;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, LPWSTR arguments, int) {
    ::OutputDebugStringW(L"[recorder] start");
    const std::wstring self = ownPath();

    std::string errors;
    std::uint32_t exitCode = 0;
    std::uint32_t delayMs = 0;
    std::uint32_t hangMs = 0;
    bool badSetting = false;
    const struct {
        const wchar_t* suffix;
        std::uint32_t* value;
    } settings[] = {{recorder::kExitCodeSuffix, &exitCode},
                    {recorder::kDelaySuffix, &delayMs},
                    {recorder::kHangSuffix, &hangMs}};
    for (const auto& setting : settings) {
        const std::wstring path = self + setting.suffix;
        if (readNumber(path, *setting.value) == Setting::Invalid) {
            *setting.value = 0;
            badSetting = true;
            errors += "error=" + escaped(toUtf8(path)) + " holds no number\n";
        }
    }

    std::string record = "record\n";
    record += "pid=" + std::to_string(::GetCurrentProcessId()) + "\n";
    record += "bits=" + std::to_string(sizeof(void*) * 8) + "\n";
    record += "folder=" + escaped(toUtf8(currentFolder())) + "\n";
    record += "command=" + escaped(toUtf8(::GetCommandLineW())) + "\n";
    record += "arguments=" + escaped(toUtf8(arguments ? arguments : L"")) + "\n";
    // Window handles are the same number in every process of the session.
    record +=
        "foreground=" + std::to_string(reinterpret_cast<std::uintptr_t>(::GetForegroundWindow())) +
        "\n";
    FILETIME created = {};
    FILETIME unused[3] = {};
    ::GetProcessTimes(::GetCurrentProcess(), &created, &unused[0], &unused[1], &unused[2]);
    record += "created=" +
              std::to_string((static_cast<std::uint64_t>(created.dwHighDateTime) << 32) |
                             created.dwLowDateTime) +
              "\n";
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    ::GetStartupInfoW(&startup);
    char flags[16] = {};
    std::snprintf(flags, sizeof flags, "0x%lx", static_cast<unsigned long>(startup.dwFlags));
    record += std::string("startupFlags=") + flags + "\n";
    record += "showWindow=" + std::to_string(startup.wShowWindow) + "\n";
    record += errors;
    record += "end\n";
    appendRecord(self + recorder::kLogSuffix, record);

    const std::wstring windowClass = readText(self + recorder::kWindowSuffix);
    if (!windowClass.empty()) {
        windowLogPath = self + recorder::kLogSuffix;
        if (!keepWindow(instance, windowClass, hangMs)) {
            return static_cast<int>(recorder::kNoWindowExitCode);
        }
    }
    if (delayMs > 0) {
        ::Sleep(delayMs);
    }
    return static_cast<int>(badSetting ? recorder::kBadSettingExitCode : exitCode);
}

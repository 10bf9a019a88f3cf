/*
 * Wraps platform calls the suite's programs share: a WOW64 query bound at run time, a hidden
 * process start that keeps only the process handle, and the lookup and start of a program by a
 * checked full path. appPathsProgram and startProgramAt both pass their paths through isFullPath,
 * so a path that would be completed from the current folder is neither returned nor started.
 */
#include "ProcessHelpers.h"

#include <shellapi.h>

#include <vector>

namespace {

constexpr wchar_t kAppPathsKey[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths";

} // namespace

bool queryWow64(BOOL& underWow64) noexcept {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    underWow64 = FALSE;
    // The function is looked up by name rather than imported, so a system without the export gives
    // false here instead of the program failing to load.
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    if (!isWow64Process) {
        return false;
    }
    // A failed call counts as not under WOW64, yet true is still returned because the query itself
    // exists.
    if (!isWow64Process(::GetCurrentProcess(), &underWow64)) {
        underWow64 = FALSE;
    }
    return true;
}

bool startHidden(wchar_t* commandLine, UniqueHandle& process) noexcept {
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_HIDE;
    PROCESS_INFORMATION started = {};
    if (!::CreateProcessW(nullptr, commandLine, nullptr, nullptr, TRUE, CREATE_DEFAULT_ERROR_MODE,
                          nullptr, nullptr, &startup, &started)) {
        return false;
    }
    process.reset(started.hProcess);
    // Only the process handle goes to the caller; the thread handle is wrapped so that it is
    // closed when this function returns.
    const UniqueHandle thread(started.hThread);
    return true;
}

bool isFullPath(const std::wstring& path) noexcept {
    const wchar_t drive = path.empty() ? L'\0' : path[0];
    const bool driveLetter = (drive >= L'A' && drive <= L'Z') || (drive >= L'a' && drive <= L'z');
    if (driveLetter && path.size() >= 3 && path[1] == L':' && path[2] == L'\\') {
        return true;
    }
    // "\\server\share\..." with a server name; "\\?\" and "\\.\" are left out as well.
    return path.size() >= 5 && path[0] == L'\\' && path[1] == L'\\' && path[2] != L'\\' &&
           path[2] != L'?' && path[2] != L'.' && path.find(L'\\', 3) != std::wstring::npos;
}

bool appPathsProgram(const std::wstring& fileName, std::wstring& program) noexcept {
    if (fileName.empty()) {
        return false;
    }
    const std::wstring key = std::wstring(kAppPathsKey) + L"\\" + fileName;
    // REG_EXPAND_SZ comes back expanded, as REG_SZ.
    constexpr DWORD kText = RRF_RT_REG_SZ;
    DWORD bytes = 0;
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, kText, nullptr, nullptr, &bytes) !=
            ERROR_SUCCESS ||
        bytes < sizeof(wchar_t)) {
        return false;
    }
    // Sized from the first call: "C:\a.exe" with its terminator is 18 bytes, giving 10 elements,
    // one spare so the text ends in a terminator even if stored without one. Should the value grow
    // between the two calls, the second call fails and false is returned.
    std::vector<wchar_t> text(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(text.size() * sizeof(wchar_t));
    if (::RegGetValueW(HKEY_LOCAL_MACHINE, key.c_str(), nullptr, kText, nullptr, text.data(),
                       &bytes) != ERROR_SUCCESS) {
        return false;
    }
    std::wstring value(text.data());
    if (value.size() >= 2 && value.front() == L'"' && value.back() == L'"') {
        value = value.substr(1, value.size() - 2);
    }
    if (!isFullPath(value)) {
        return false;
    }
    program = value;
    return true;
}

INT_PTR startProgramAt(const std::wstring& program, const std::wstring& arguments,
                       int show) noexcept {
    // A quote inside the path would end the quoting added below early, so such a path is refused
    // like a relative one.
    if (!isFullPath(program) || program.find(L'"') != std::wstring::npos) {
        return SE_ERR_FNF;
    }
    const std::wstring quoted = L"\"" + program + L"\"";
    return reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, nullptr, quoted.c_str(), arguments.c_str(), nullptr, show));
}

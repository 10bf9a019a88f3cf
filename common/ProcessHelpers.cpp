#include "ProcessHelpers.h"

bool queryWow64(BOOL& underWow64) noexcept {
    using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
    underWow64 = FALSE;
    const auto isWow64Process = reinterpret_cast<IsWow64ProcessFunction>(reinterpret_cast<void*>(
        ::GetProcAddress(::GetModuleHandleW(L"kernel32"), "IsWow64Process")));
    if (!isWow64Process) {
        return false;
    }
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
    const UniqueHandle thread(started.hThread);
    return true;
}

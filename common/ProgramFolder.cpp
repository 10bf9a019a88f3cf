#include "ProgramFolder.h"

#include <shlwapi.h>

bool getProgramFolder(wchar_t (&folder)[MAX_PATH]) noexcept {
    folder[0] = L'\0';
    wchar_t module[MAX_PATH] = {};
    const DWORD length = ::GetModuleFileNameW(nullptr, module, MAX_PATH);
    // A path of MAX_PATH characters or more comes back cut short: not the program's folder.
    if (length == 0 || length >= MAX_PATH) {
        return false;
    }
    ::PathRemoveFileSpecW(module);
    ::lstrcpynW(folder, module, MAX_PATH);
    return true;
}

bool makeProgramFilePath(wchar_t (&path)[MAX_PATH], const wchar_t* fileName) noexcept {
    if (!fileName || !getProgramFolder(path)) {
        path[0] = L'\0';
        return false;
    }
    if (!::PathAppendW(path, fileName)) {
        path[0] = L'\0';
        return false;
    }
    return true;
}

/*
 * Builds paths inside the program's own folder: getWorkingDir fills a caller's MAX_PATH buffer
 * with that folder, and makeFullPathWithModuleDir appends a file name to it.
 */
#include "PathHelper.h"

#include "DebugLog.h"
#include "ProgramFolder.h"
#include "ResultCode.h"

#include <shlwapi.h>

#include <cwchar>

HRESULT PathHelper::getWorkingDir(wchar_t* pszWorkDir) noexcept {
    if (!pszWorkDir) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    wchar_t folder[MAX_PATH] = {};
    if (!getProgramFolder(folder)) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    // Copies all MAX_PATH characters, so the caller's buffer must hold that many.
    std::wmemcpy(pszWorkDir, folder, MAX_PATH);
    LOG_PARAM(L"pszWorkDir", pszWorkDir);
    return S_OK;
}

HRESULT PathHelper::makeFullPathWithModuleDir(wchar_t* pszFullPath,
                                              const wchar_t* fileName) noexcept {
    if (!pszFullPath || !fileName) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    const HRESULT result = getWorkingDir(pszFullPath);
    if (failed(result)) {
        LOG_ERROR_CODE(result);
        return result;
    }
    // PathAppendW adds a backslash where needed and fails when the joined path would not fit in
    // MAX_PATH.
    if (!::PathAppendW(pszFullPath, fileName)) {
        LOG_ERROR_CODE(E_FAIL);
        return E_FAIL;
    }
    LOG_PARAM(L"pszFullPath", pszFullPath);
    LOG_ASSERT(::PathFileExists(pszFullPath));
    return S_OK;
}

/*
 * Implements RegConfigAccess: Open takes one read handle under HKEY_LOCAL_MACHINE, the getters
 * query through queryValue on that handle, and Close releases it. Open must come before any read
 * and is refused while a key is held; every failure is logged and returned as an HRESULT.
 */
#include "RegConfig.h"

#include "ResultCode.h"

// Closes a key still held; the result is dropped.
RegConfigAccess::~RegConfigAccess() {
    Close();
}

HRESULT RegConfigAccess::Open(const wchar_t* pszSubKey) noexcept {
    if (key_) {
        LOG_ERROR_CODE(kInvalidHandle);
        return kInvalidHandle;
    }
    if (!pszSubKey) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    LOG_PARAM(L"pszSubKey", pszSubKey);
    const LONG error = ::RegOpenKeyExW(HKEY_LOCAL_MACHINE, pszSubKey, 0, KEY_READ, key_.put());
    if (error != ERROR_SUCCESS) {
        const HRESULT result = resultFromSystemError(error);
        LOG_ERROR_CODE(result);
        return result;
    }
    return S_OK;
}

HRESULT RegConfigAccess::Close() noexcept {
    if (!key_) {
        LOG_ERROR_CODE(kInvalidHandle);
        return kInvalidHandle;
    }
    // Closed by hand so that an error can be reported; on success the handle is then released from
    // key_ so the wrapper does not close it again, and on failure key_ keeps it.
    const LONG error = ::RegCloseKey(key_.get());
    if (error != ERROR_SUCCESS) {
        const HRESULT result = resultFromSystemError(error);
        LOG_ERROR_CODE(result);
        return result;
    }
    (void)key_.release();
    return S_OK;
}

HRESULT RegConfigAccess::GetNumber(const wchar_t* pszName, DWORD& value) noexcept {
    if (!key_) {
        LOG_ERROR_CODE(kInvalidHandle);
        return kInvalidHandle;
    }
    if (!pszName) {
        LOG_ERROR_CODE(E_POINTER);
        return E_POINTER;
    }
    LOG_PARAM(L"pszName", pszName);
    DWORD type = REG_NONE;
    DWORD size = 0;
    // The first query, without a buffer, gives type and size; only REG_DWORD of exactly 4 bytes
    // goes on, so a REG_QWORD or a short binary value gives kNotANumber with `value` untouched.
    LONG error = queryValue(pszName, nullptr, size, &type);
    if (error == ERROR_SUCCESS) {
        if (type != REG_DWORD || size != sizeof(DWORD)) {
            LOG_ERROR_CODE(kNotANumber);
            return kNotANumber;
        }
        DWORD number = 0;
        // Type and size are checked again because the value may change between the two queries.
        error = queryValue(pszName, &number, size, &type);
        if (error == ERROR_SUCCESS && type == REG_DWORD && size == sizeof number) {
            value = number;
            return S_OK;
        }
        if (error == ERROR_SUCCESS) {
            // Changed in between into something else.
            LOG_ERROR_CODE(kNotANumber);
            return kNotANumber;
        }
    }
    // Reached only with a registry error from either query, such as ERROR_FILE_NOT_FOUND for a
    // missing value.
    const HRESULT result = resultFromSystemError(error);
    LOG_ERROR_CODE(result);
    return result;
}

LONG RegConfigAccess::queryValue(const wchar_t* pszName, void* data, DWORD& bytes,
                                 DWORD* type) const noexcept {
    return ::RegQueryValueExW(key_.get(), pszName, nullptr, type, static_cast<BYTE*>(data), &bytes);
}

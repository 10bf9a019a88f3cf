#include "Request.h"

#include <cwchar>

bool fillRequest(const wchar_t* commandLine, wchar_t* buffer, std::size_t bufferChars) noexcept {
    const wchar_t* text = (commandLine && *commandLine) ? commandLine : kSwitchRequest;
    const std::size_t length = std::wcslen(text);
    if (!buffer || length >= bufferChars) {
        return false;
    }
    std::wmemcpy(buffer, text, length);
    buffer[length] = L'\0';
    return true;
}

HRESULT encodeRequest(const wchar_t* request, UINT codePage, UniqueHeapPtr<char>& bytes,
                      DWORD& byteCount) noexcept {
    bytes.reset();
    byteCount = 0;
    if (!request) {
        return E_POINTER;
    }
    // UTF-8 and UTF-7 take neither flags nor a default-character report; every other code page
    // reports characters it could only approximate.
    const bool utf = codePage == CP_UTF8 || codePage == CP_UTF7 ||
                     (codePage == CP_OEMCP && ::GetOEMCP() == CP_UTF8) ||
                     (codePage == CP_ACP && ::GetACP() == CP_UTF8);
    const DWORD flags = utf ? 0 : WC_NO_BEST_FIT_CHARS;
    BOOL lossy = FALSE;
    BOOL* lossyReport = utf ? nullptr : &lossy;
    const int size =
        ::WideCharToMultiByte(codePage, flags, request, -1, nullptr, 0, nullptr, lossyReport);
    if (size <= 0 || lossy) {
        return E_FAIL;
    }
    UniqueHeapPtr<char> converted = allocZeroed<char>(static_cast<std::size_t>(size));
    if (!converted) {
        return E_POINTER;
    }
    if (::WideCharToMultiByte(codePage, flags, request, -1, converted.get(), size, nullptr,
                              lossyReport) != size ||
        lossy) {
        return E_FAIL;
    }
    bytes = std::move(converted);
    byteCount = static_cast<DWORD>(size);
    return S_OK;
}

HRESULT decodeReply(const char* bytes, DWORD count, UINT codePage,
                    UniqueHeapPtr<wchar_t>& text) noexcept {
    text.reset();
    DWORD length = 0;
    while (bytes && length < count && bytes[length] != '\0') {
        ++length;
    }
    int chars = 0;
    if (length > 0) {
        chars = ::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(length), nullptr, 0);
        if (chars <= 0) {
            return E_FAIL;
        }
    }
    UniqueHeapPtr<wchar_t> converted =
        allocZeroed<wchar_t>((static_cast<std::size_t>(chars) + 1) * sizeof(wchar_t));
    if (!converted) {
        return E_POINTER;
    }
    if (length > 0 && ::MultiByteToWideChar(codePage, 0, bytes, static_cast<int>(length),
                                            converted.get(), chars) != chars) {
        return E_FAIL;
    }
    text = std::move(converted);
    return S_OK;
}

bool isAcceptedReply(const wchar_t* reply) noexcept {
    return reply && std::wcscmp(reply, kAcceptedReply) == 0;
}

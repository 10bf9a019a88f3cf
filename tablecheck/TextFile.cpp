/*
 * Converts between the checker's UTF-16 text and UTF-8 files: reading drops a leading byte-order
 * mark and refuses bytes that are not valid UTF-8, and writing always puts the mark in front.
 */
#include "TextFile.h"

#include "UniqueHandle.h"

namespace tablecheck {

namespace {

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";
// Files above 16 MiB are refused, which also keeps the size within the DWORD that ReadFile takes.
constexpr LONGLONG kLargestTable = 16 * 1024 * 1024;

} // namespace

std::string toUtf8(const std::wstring& text) {
    if (text.empty()) {
        return std::string();
    }
    const int size = static_cast<int>(text.size());
    // The first call only measures the UTF-8 length; the second fills a string of that size.
    const int bytes =
        ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), size, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<size_t>(bytes), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), size, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

bool readTextFile(const std::wstring& path, std::wstring& text) {
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                        OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size = {};
    if (!file || !::GetFileSizeEx(file.get(), &size) || size.QuadPart > kLargestTable) {
        return false;
    }
    std::string bytes(static_cast<size_t>(size.QuadPart), '\0');
    DWORD read = 0;
    // An empty file skips ReadFile; a short read counts as failure.
    if (!bytes.empty() &&
        (!::ReadFile(file.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) ||
         read != bytes.size())) {
        return false;
    }
    if (bytes.compare(0, 3, kByteOrderMark) == 0) {
        bytes.erase(0, 3);
    }
    // text is only cleared once the bytes are read, so on an earlier failure the caller's text is
    // left as it was.
    text.clear();
    if (bytes.empty()) {
        return true;
    }
    const int size8 = static_cast<int>(bytes.size());
    const int chars =
        ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size8, nullptr, 0);
    // MB_ERR_INVALID_CHARS makes invalid UTF-8 return 0, so such a file reports false rather than
    // holding replacement characters.
    if (chars <= 0) {
        return false;
    }
    text.resize(static_cast<size_t>(chars));
    ::MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), size8, text.data(), chars);
    return true;
}

bool writeTextFile(const std::wstring& path, const std::wstring& text) {
    UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                        FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) {
        return false;
    }
    const std::string utf8 = kByteOrderMark + toUtf8(text);
    DWORD written = 0;
    return ::WriteFile(file.get(), utf8.data(), static_cast<DWORD>(utf8.size()), &written,
                       nullptr) &&
           written == utf8.size();
}

} // namespace tablecheck

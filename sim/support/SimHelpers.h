// What several stand-ins need alike: UTF-8 text for their records and Unix paths, and a file
// beside the program (or the library) itself. Header-only, for both build trees.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace sim {

inline std::string toUtf8(std::wstring_view text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string result(static_cast<size_t>(length), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), result.data(),
                          length, nullptr, nullptr);
    return result;
}

// The folder of `module` (the program when null), with its closing backslash.
inline std::wstring moduleFolder(HMODULE module = nullptr) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    path.resize(path.rfind(L'\\') + 1);
    return path;
}

// The file `name` beside `module` (the program when null).
inline std::wstring besideModule(const wchar_t* name, HMODULE module = nullptr) {
    return moduleFolder(module) + name;
}

} // namespace sim

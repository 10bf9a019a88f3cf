#include "SystemLibrary.h"

FARPROC systemFunction(const wchar_t* library, const char* name) noexcept {
    // Not freed: the function is used until the process ends.
    const HMODULE module = ::LoadLibraryExW(library, nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return module ? ::GetProcAddress(module, name) : nullptr;
}

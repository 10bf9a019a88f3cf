// Functions of the system's libraries that the system does not keep among its known ones
// (KnownDLLs), such as wtsapi32, comctl32, msvfw32 and hid. Imported at a program's start,
// such a library is searched in the program's own folder first, before the program can
// restrict its search: a library of that name put beside a copy of the program would run in
// it. The programs bind these functions on their first use instead, from the system folder
// only. Header-only apart from one function.
#pragma once

#include <windows.h>

// The function `name` of the library `library` (a file name), loaded from the system folder
// only (LOAD_LIBRARY_SEARCH_SYSTEM32); null when the library or the function is missing. The
// library stays loaded for the rest of the process.
[[nodiscard]] FARPROC systemFunction(const wchar_t* library, const char* name) noexcept;

// The same, typed: boundSystemFunction<decltype(&::HidD_GetHidGuid)>(L"hid.dll",
// "HidD_GetHidGuid"). Taking the type of the system's declaration imports nothing.
template <typename Function>
[[nodiscard]] Function boundSystemFunction(const wchar_t* library, const char* name) noexcept {
    return reinterpret_cast<Function>(reinterpret_cast<void*>(systemFunction(library, name)));
}

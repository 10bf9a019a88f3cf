// Where a program's libraries may come from once it runs. A library loaded by name is searched
// along the legacy path, which ends with the current folder and every PATH folder: whoever can
// write to one of those would run code in the program. Each program's entry point calls this
// once, before anything else, so that its later loads by name search only its own folder and
// the system folder. Header-only: the driver tools link nothing of common/.
#pragma once

#include <windows.h>

// The program's folder, the folders added with AddDllDirectory (none) and the system folder.
// Where the platform lacks the search flags, the current folder at least is taken out.
inline void restrictLibrarySearch() noexcept {
    if (!::SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_DEFAULT_DIRS)) {
        ::SetDllDirectoryW(L"");
    }
}

#include "Tunerdesk.h"
#include "LibrarySearch.h"

#include <windows.h>

#include <cstdlib>

// Only the first argument counts; further ones (such as a service id) are ignored.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    restrictLibrarySearch();
    return runTunerdesk(__argc > 1 ? __wargv[1] : nullptr);
}

#include "Zonewatch.h"
#include "LibrarySearch.h"

#include <windows.h>

// No command line is read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    restrictLibrarySearch();
    return runZonewatch();
}

#include "HidLaunch.h"
#include "LibrarySearch.h"

#include <windows.h>

// The command-line text as the entry point receives it is the request, blanks included.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
    restrictLibrarySearch();
    return runTilehop(commandLine);
}

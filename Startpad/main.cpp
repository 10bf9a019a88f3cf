#include "Startpad.h"
#include "LibrarySearch.h"

#include <windows.h>

// Startpad takes no arguments and ignores whatever it is given.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    restrictLibrarySearch();
    return runStartpad();
}

#include "Zonewatch.h"

#include <windows.h>

// No command line is read.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    return runZonewatch();
}

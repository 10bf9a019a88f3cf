#include "HidLaunch.h"

#include <windows.h>

// The command-line text as the entry point receives it is the request, blanks included.
int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR commandLine, int) {
    return runTilehop(commandLine);
}

// The illumination switch: a program without a window whose exit code says whether it
// toggled through the platform driver (see Dimmer.h). Arguments are ignored.
#include "Dimmer.h"
#include "LibrarySearch.h"

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    restrictLibrarySearch();
    return dimmer::switchIllumination();
}

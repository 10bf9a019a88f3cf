/*
 * Confines where libraries load from, then runs the one application object.
 */
#include "ZapperApp.h"
#include "LibrarySearch.h"

#include <windows.h>

namespace {
CZapperApp theApp;
} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, LPWSTR, int) {
    restrictLibrarySearch();
    return runApplication(theApp);
}

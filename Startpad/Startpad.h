// Startpad, the Media Center button launcher: on a machine without Windows Media Center it
// presses the Windows key in the regions "J" and "N", and elsewhere starts the first TV or media
// application it finds, after the start-screen hand-off. A library, so that tests link it.
#pragma once

#include "InstalledApps.h"

#include <windows.h>

constexpr wchar_t kArcSoftTVParameters[] = L"-h";

// One run; the exit code, always 0.
int runStartpad() noexcept;

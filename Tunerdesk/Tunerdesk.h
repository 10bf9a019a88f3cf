// Tunerdesk, the TV and guide button launcher: turns the option Zapper gives it into the start
// of the PC TV application (PCastHD2) or else the AV application (Cinedeck) with the matching
// view; "/Power" closes an open programme guide and puts the machine to sleep instead. A
// library, so that tests link it.
#pragma once

#include "InstalledApps.h"

#include <windows.h>

// How long the guide window may take to handle its close request; a window that does not
// answer in time is left alone and the machine stays awake.
constexpr UINT kGuideCloseWaitMs = 5000;

// The power button's toggle with the programme guide found open: closes it (a guide that
// vanished meanwhile counts as closed), then asks for sleep. A guide that does not handle its
// close request within kGuideCloseWaitMs is left alone and the machine stays awake.
void closeGuideAndSleep(HWND guide) noexcept;

// One run for the command line's first argument (null when there is none); the exit code,
// always 0.
int runTunerdesk(const wchar_t* option) noexcept;

// Closes this session's running Zapper before its files are replaced or removed, as Zapper's
// own "/exit" does: WM_CLOSE to its window, then bounded waits until the window is gone and its
// program file is free. Nothing is started: an installation runs with an administrator's
// rights, and whatever shows a window of Zapper's name, or lies in the install folder, may be
// another's. Zapper in other users' sessions cannot be reached from here.
#pragma once

#include <windows.h>

#include <string>

namespace zapper_closer {

// The window of a running Zapper, as a later start with "/exit" finds it.
constexpr wchar_t kWindowClass[] = L"#32770";
constexpr wchar_t kWindowCaption[] = L"ZapperHost";

// Zapper handles the message once its start-up is over, which waits for the firmware's
// wake-up code for up to 21 s and a resume's delay besides: 60 s. It destroys its window
// while it handles the message and its process ends just after, which frees its program
// file: 60 s more at most. A window that took the message and stays is not a Zapper that
// closes: it is given 5 s. The setup program uses the same bounds.
constexpr DWORD kAnswerTimeoutMs = 60000;
constexpr DWORD kStepMs = 100;
constexpr DWORD kWindowSteps = 50;
constexpr DWORD kFileSteps = 600;

enum class Outcome {
    notRunning,  // no window of Zapper's name
    closed,      // the window went, and the program file is free (or not there)
    noAnswer,    // the window did not take the message in time, and stays
    windowStays, // the window took the message, and stays
    fileInUse,   // the window went, the program file stayed in use
};

// `programFile` is the installed Zapper.exe whose release is awaited; empty for none.
[[nodiscard]] Outcome closeRunningZapper(const std::wstring& programFile) noexcept;

// One line for the installation's log.
const wchar_t* describe(Outcome outcome) noexcept;

} // namespace zapper_closer

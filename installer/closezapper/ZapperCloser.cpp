#include "ZapperCloser.h"

#include "UniqueHandle.h"
#include "Waits.h"

namespace zapper_closer {

namespace {

// Polls `condition` every kStepMs, at most `steps` times after the first look.
template <typename Condition>
bool pollUntil(Condition&& condition, DWORD steps) noexcept {
    for (DWORD step = 0;; ++step) {
        if (condition()) {
            return true;
        }
        if (step == steps) {
            return false;
        }
        pauseFor(kStepMs);
    }
}

// A program file that a running process maps cannot be opened for writing: the open fails
// with a sharing violation. Any other answer (a missing file, a folder the caller may not
// write to) tells nothing about a running Zapper and is no reason to wait. The file is opened
// only, never made, and nothing is written.
bool isInUse(const std::wstring& file) noexcept {
    const UniqueFileHandle handle(::CreateFileW(file.c_str(), GENERIC_WRITE,
                                                FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    return !handle.valid() && ::GetLastError() == ERROR_SHARING_VIOLATION;
}

} // namespace

Outcome closeRunningZapper(const std::wstring& programFile) noexcept {
    const HWND window = ::FindWindowW(kWindowClass, kWindowCaption);
    if (!window) {
        return Outcome::notRunning;
    }
    DWORD_PTR ignored = 0;
    const bool answered =
        ::SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_NORMAL, kAnswerTimeoutMs, &ignored) != 0;
    if (!pollUntil([window] { return !::IsWindow(window); }, kWindowSteps)) {
        return answered ? Outcome::windowStays : Outcome::noAnswer;
    }
    if (!programFile.empty() && !pollUntil([&] { return !isInUse(programFile); }, kFileSteps)) {
        return Outcome::fileInUse;
    }
    return Outcome::closed;
}

const wchar_t* describe(Outcome outcome) noexcept {
    switch (outcome) {
    case Outcome::notRunning:
        return L"No Zapper runs in this session";
    case Outcome::closed:
        return L"The running Zapper closed";
    case Outcome::noAnswer:
        return L"Zapper did not answer";
    case Outcome::windowStays:
        return L"Zapper did not close";
    case Outcome::fileInUse:
        return L"Zapper.exe stays in use";
    }
    return L"";
}

} // namespace zapper_closer

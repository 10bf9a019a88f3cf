// The platform's receivers of debugger texts, looked for as OutputDebugString looks for them.
#include "DebugReceiver.h"

#include "UniqueHandle.h"

#include <windows.h>
#include <winternl.h>

namespace {

// The shared buffer a debug-output viewer makes in the session, by the name the platform opens.
constexpr wchar_t kViewerBuffer[] = L"DBWIN_BUFFER";

// The platform's query of the kernel debugger's state (SystemKernelDebuggerInformation), which
// the headers at hand do not name, and its answer.
constexpr auto kKernelDebuggerInformation = static_cast<SYSTEM_INFORMATION_CLASS>(35);
struct KernelDebuggerInformation {
    BOOLEAN enabled;
    BOOLEAN notPresent;
};

bool kernelDebuggerEnabled() noexcept {
    KernelDebuggerInformation information = {};
    const NTSTATUS status = ::NtQuerySystemInformation(kKernelDebuggerInformation, &information,
                                                       sizeof information, nullptr);
    return status >= 0 && information.enabled;
}

// Costs one round trip to the wineserver under Wine, as one OutputDebugString does.
bool viewerListens() noexcept {
    const UniqueHandle buffer(::OpenFileMappingW(FILE_MAP_WRITE, FALSE, kViewerBuffer));
    // A buffer this process may not open is still a viewer's: the platform's own call decides.
    return buffer.valid() || ::GetLastError() != ERROR_FILE_NOT_FOUND;
}

} // namespace

bool debugOutputHasReceiver() noexcept {
    return ::IsDebuggerPresent() || kernelDebuggerEnabled() || viewerListens();
}

// The package's custom action: before an upgrade replaces the suite's files, and before a
// removal takes them away, this session's running Zapper is asked to close. It runs in the
// user's session (immediate, impersonated), where Zapper's window is. The installation goes on
// whatever the answer: files still in use are replaced at the next restart, which the
// installation then asks for.
#include "UniqueHandle.h"
#include "ZapperCloser.h"

#include <windows.h>
#include <msi.h>
#include <msiquery.h>

#include <string>

namespace {

struct MsiHandleTraits {
    static MSIHANDLE invalid() noexcept { return 0; }
    static void close(MSIHANDLE handle) noexcept { ::MsiCloseHandle(handle); }
};
using UniqueMsiHandle = UniqueResource<MSIHANDLE, MsiHandleTraits>;

// The folder the package installs to, resolved by the time this action runs. A private
// property (not all upper case): no command line can point the package elsewhere.
constexpr wchar_t kInstallFolderProperty[] = L"SuiteFolder";
constexpr wchar_t kZapperProgram[] = L"Zapper.exe";

std::wstring property(MSIHANDLE install, const wchar_t* name) {
    wchar_t empty[1] = {};
    DWORD chars = 0;
    if (::MsiGetPropertyW(install, name, empty, &chars) != ERROR_MORE_DATA) {
        return std::wstring();
    }
    std::wstring value(chars + 1, L'\0');
    chars = static_cast<DWORD>(value.size());
    if (::MsiGetPropertyW(install, name, value.data(), &chars) != ERROR_SUCCESS) {
        return std::wstring();
    }
    value.resize(chars);
    return value;
}

// A line in the installation's log (msiexec /l).
void log(MSIHANDLE install, const std::wstring& text) {
    const UniqueMsiHandle record(::MsiCreateRecord(0));
    if (record && ::MsiRecordSetStringW(record.get(), 0, text.c_str()) == ERROR_SUCCESS) {
        (void)::MsiProcessMessage(install, INSTALLMESSAGE_INFO, record.get());
    }
}

} // namespace

extern "C" __declspec(dllexport) UINT __stdcall CloseZapper(MSIHANDLE install) {
    std::wstring program = property(install, kInstallFolderProperty);
    if (!program.empty()) {
        if (program.back() != L'\\') {
            program += L'\\';
        }
        program += kZapperProgram;
    }
    const zapper_closer::Outcome outcome = zapper_closer::closeRunningZapper(program);
    log(install, std::wstring(L"CloseZapper: ") + zapper_closer::describe(outcome));
    return ERROR_SUCCESS;
}

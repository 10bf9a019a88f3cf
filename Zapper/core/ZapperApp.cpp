#include "ZapperApp.h"

#include "SystemCalls.h"
#include "ZapperDlg.h"

#include <commctrl.h>

#include <cwchar>
#include <new>

void CZapperApp::endAsSecondInstance() {
    // Case-sensitive, anywhere in the command line, program path included.
    if (std::wcsstr(::GetCommandLineW(), kExitOption)) {
        if (const HWND first = ::FindWindowW(kMainWindowClass, kMainWindowCaption)) {
            ::PostMessageW(first, WM_CLOSE, 0, 0);
        }
    }
}

BOOL CZapperApp::InitInstance() {
    INITCOMMONCONTROLSEX controls = {sizeof controls, 0xFF};
    (void)initCommonControls(controls);

    UniqueHandle running(::OpenMutexW(MUTEX_ALL_ACCESS, FALSE, kInstanceMutexName));
    // A mutex this start may not open still belongs to a running instance: typically a standard
    // user's, which a start with an administrator's token cannot open. Such a start must not
    // stay in that user's session.
    if (running || ::GetLastError() == ERROR_ACCESS_DENIED) {
        running.reset();
        endAsSecondInstance();
        return FALSE;
    }

    // Without the mutex the instance still runs, just unprotected; unless it came into being
    // meanwhile and may not be opened: then another instance runs.
    instanceMutex_.reset(::CreateMutexW(nullptr, TRUE, kInstanceMutexName));
    if (!instanceMutex_ && ::GetLastError() == ERROR_ACCESS_DENIED) {
        endAsSecondInstance();
        return FALSE;
    }
    TileNotifyMessage = ::RegisterWindowMessageW(kTileNotifyMessageName);

    auto* dialog = new (std::nothrow) CZapperDlg;
    if (!dialog) {
        return FALSE;
    }
    m_pMainWnd = dialog;
    if (!dialog->Create(kMainDialogTemplate, nullptr)) {
        m_pMainWnd = nullptr;
        delete dialog;
        return FALSE;
    }
    // Initialisation may have closed the window already (it posts itself WM_CLOSE).
    if (const HWND window = dialog->GetSafeHwnd()) {
        ::ShowWindow(window, SW_HIDE);
    }
    return TRUE;
}

int CZapperApp::ExitInstance() {
    if (instanceMutex_) {
        ::ReleaseMutex(instanceMutex_.get());
        instanceMutex_.reset();
    }
    return WinApp::ExitInstance();
}

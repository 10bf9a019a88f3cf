; The suite's installer: the seven programs and ConfigInfo.ini in one folder, the machine's
; master button table, Zapper's start in every user session, and an uninstaller in the
; system's list of installed programs. Silent with /S (and /D=FOLDER), for machine images.
;
; Built by the build (installer/CMakeLists.txt), which defines:
;   VERSION      the product version, also the table's "CurrentVersion" (up to four parts)
;   FILE_VERSION the same with four parts, for the file's version resource
;   PROGRAMS     the folder of the programs to install
;   CONFIG_INFO  the machine model tables, installed as ConfigInfo.ini
;   TABLE        the table's registry writes, made by tablecheck from the table file
;   OUTFILE      the installer to write

Unicode true

!ifndef VERSION | FILE_VERSION | PROGRAMS | CONFIG_INFO | TABLE | OUTFILE
    !error "VERSION, FILE_VERSION, PROGRAMS, CONFIG_INFO, TABLE and OUTFILE are defined by the build"
!endif

!include "FileFunc.nsh"
!include "LogicLib.nsh"
!include "WinMessages.nsh"
!include "${TABLE}"

!define PRODUCT "Kestrel Button Suite"
!define PUBLISHER "KESTREL"
!define TABLE_ROOT "SOFTWARE\KESTREL\Zapper"
!define MAKER_ROOT "SOFTWARE\KESTREL"
!define RUN_KEY "Software\Microsoft\Windows\CurrentVersion\Run"
!define RUN_VALUE "KestrelZapper"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\KestrelButtons"
!define UNINSTALLER "Uninstall.exe"
; A running Zapper is found by its hidden window, as Zapper's own "/exit" finds it, and asked
; to close by the message "/exit" posts it.
!define ZAPPER_CLASS "#32770"
!define ZAPPER_CAPTION "ZapperHost"
; Zapper handles the message once its start-up is over, which waits for the firmware's wake-up
; code for up to 21 s and a resume's delay besides: 60 s. It closes its window while it
; handles the message; its process ends just after, which frees its program file: 60 s more
; at most, in steps of 100 ms. A window that took the message and stays is not a Zapper that
; closes: it is given 5 s.
!define STOP_TIMEOUT_MS 60000
!define STOP_STEP_MS 100
!define STOP_STEPS 600
!define STOP_WINDOW_STEPS 50
!define SMTO_NORMAL 0

; The protection of the system's program folders, for an install folder outside them: owned by
; the administrators, no entries inherited from the folder above, full control for the system
; and the administrators, read and execute (0x1200A9: FILE_GENERIC_READ | FILE_GENERIC_EXECUTE)
; for the users; the folder's files and subfolders inherit the three entries.
!define FOLDER_PROTECTION "O:BAD:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
!define SDDL_REVISION_1 1
; OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION | PROTECTED_DACL_SECURITY_INFORMATION
!define FOLDER_PROTECTION_PARTS 0x80000005
; The exit code of an installation refused before anything was installed.
!define EXIT_NOT_INSTALLED 2

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES32\KESTREL\Buttons"
; An upgrade goes where the installed version is.
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
RequestExecutionLevel admin
SetCompressor /SOLID lzma
ShowInstDetails show
ShowUninstDetails show

VIProductVersion "${FILE_VERSION}"
VIAddVersionKey "ProductName" "${PRODUCT}"
VIAddVersionKey "CompanyName" "${PUBLISHER}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "FileDescription" "${PRODUCT} setup"
VIAddVersionKey "LegalCopyright" "${PUBLISHER}"

Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

; The suite's Windows Installer package and this program do not install side by side: while a
; version of the package is installed (found by the package's upgrade code, which the build
; defines as PACKAGE_UPGRADE_CODE), this program refuses before it changes anything.
!ifndef PACKAGE_UPGRADE_CODE
    !error "PACKAGE_UPGRADE_CODE is defined by the build"
!endif
!define EXIT_PACKAGE_INSTALLED 3
!define MSI_PRODUCT_CODE_CHARS 39
Function .onInit
    System::Call 'msi::MsiEnumRelatedProductsW(w "${PACKAGE_UPGRADE_CODE}", i 0, i 0, \
                      w .r1) i .r0'
    ${If} $0 == 0
        MessageBox MB_OK|MB_ICONSTOP "The ${PRODUCT} is installed from its Windows Installer \
            package (product $1). Remove that installation first (msiexec /x $1), or deploy \
            the package's newer version instead." /SD IDOK
        SetErrorLevel ${EXIT_PACKAGE_INSTALLED}
        Quit
    ${EndIf}
FunctionEnd

; Ends this session's running Zapper, if any, and waits (bounded) until its program file is
; free. Only its window is asked: the installer runs elevated, and no program of the
; installation (which another program may have replaced), nor whatever shows a window of that
; name, is started with its rights. Zapper in other users' sessions cannot be reached from here.
!macro STOP_ZAPPER_FUNCTION PREFIX
Function ${PREFIX}StopZapper
    FindWindow $0 "${ZAPPER_CLASS}" "${ZAPPER_CAPTION}"
    ${If} $0 == 0
        Return
    ${EndIf}
    DetailPrint "Closing the running Zapper"
    ; Zero: the window did not handle the message within the bound (or is gone).
    System::Call 'user32::SendMessageTimeoutW(p r0, i ${WM_CLOSE}, p 0, p 0, i ${SMTO_NORMAL}, \
                                              i ${STOP_TIMEOUT_MS}, *p .r2) p .r1'
    ${If} $1 == 0
        DetailPrint "Zapper did not answer"
    ${EndIf}
    StrCpy $1 0
    ${Do}
        System::Call 'user32::IsWindow(p r0) i .r2'
        ${If} $2 == 0
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 >= ${STOP_WINDOW_STEPS}
            DetailPrint "Zapper did not close"
            Return
        ${EndIf}
        Sleep ${STOP_STEP_MS}
    ${Loop}
    ; The window goes first, the process just after; its program file stays locked until then.
    ${IfNot} ${FileExists} "$INSTDIR\Zapper.exe"
        Return
    ${EndIf}
    StrCpy $1 0
    ${Do}
        ClearErrors
        FileOpen $2 "$INSTDIR\Zapper.exe" a
        ${IfNot} ${Errors}
            FileClose $2
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 >= ${STOP_STEPS}
            DetailPrint "Zapper.exe stays in use"
            ${Break}
        ${EndIf}
        Sleep ${STOP_STEP_MS}
    ${Loop}
FunctionEnd
!macroend
!insertmacro STOP_ZAPPER_FUNCTION ""
!insertmacro STOP_ZAPPER_FUNCTION "un."

; 1 when the folder $0 is the folder $1 or inside it, else 0, in $2. Both are full paths;
; the comparison ignores case, as the file system does.
Function IsInsideFolder
    Push $3
    Push $4
    StrCpy $2 0
    StrLen $3 $1
    StrCpy $4 $0 $3
    ${If} $1 != ""
    ${AndIf} $4 == $1
        StrCpy $4 $0 1 $3
        ${If} $4 == ""
        ${OrIf} $4 == "\"
            StrCpy $2 1
        ${EndIf}
    ${EndIf}
    Pop $4
    Pop $3
FunctionEnd

; 1 in $2 when the folder $0 holds nothing, else 0.
Function IsEmptyFolder
    StrCpy $2 1
    FindFirst $3 $4 "$0\*.*"
    ${DoWhile} $4 != ""
        ${If} $4 != "."
        ${AndIf} $4 != ".."
            StrCpy $2 0
            ${Break}
        ${EndIf}
        FindNext $3 $4
    ${Loop}
    FindClose $3
FunctionEnd

; Gives the folder $6 the protection of FOLDER_PROTECTION: $1 is nonzero when it has it, else
; $3 tells the error.
Function ProtectFolder
    DetailPrint "Protecting $6"
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW( \
                      w "${FOLDER_PROTECTION}", i ${SDDL_REVISION_1}, *p .r4, p 0) i .r1 ?e'
    Pop $3
    ${If} $1 == 0
        Return
    ${EndIf}
!ifdef TEST_UNPROTECTABLE
    ; A test's own build of the installer: the call goes to a folder that does not exist and
    ; fails, as it does for a folder that cannot be protected.
    System::Call 'advapi32::SetFileSecurityW(w "$6\${TEST_UNPROTECTABLE}", \
                      i ${FOLDER_PROTECTION_PARTS}, p r4) i .r1 ?e'
!else
    System::Call 'advapi32::SetFileSecurityW(w r6, i ${FOLDER_PROTECTION_PARTS}, p r4) i .r1 ?e'
!endif
    Pop $3
    System::Call 'kernel32::LocalFree(p r4)'
FunctionEnd

; Gives the install folder, when it lies outside the system's program folders, their
; protection (FOLDER_PROTECTION) before any file goes into it: otherwise every user could
; replace the programs that the machine's Run key starts in every session, administrators'
; included, or put a library or a DbgLog.ini beside them. Every folder this installation makes
; on the way gets it too, so that no user can rename one away and put another in its place; a
; folder that existed before must be this suite's installation or empty, since what others put
; in it would stay theirs. A folder that cannot be protected stops the installation with
; nothing installed; the folders it made go again.
Function ProtectInstallFolder
    StrCpy $R9 "" ; the topmost folder this installation made
    ; The folder as the file system will see it: "..", "." and "/" resolved.
    System::Call 'kernel32::GetFullPathNameW(w "$INSTDIR", i ${NSIS_MAX_STRLEN}, w .r0, p 0) i .r1'
    ${If} $1 == 0
        StrCpy $0 "$INSTDIR"
        StrCpy $3 "its full path is unknown"
        Goto refused
    ${EndIf}
    StrCpy $1 "$PROGRAMFILES32"
    Call IsInsideFolder
    ${If} $2 == 1
        Return
    ${EndIf}
    StrCpy $1 "$PROGRAMFILES64"
    Call IsInsideFolder
    ${If} $2 == 1
        Return
    ${EndIf}

    ${If} ${FileExists} "$0\*.*"
        ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        System::Call 'kernel32::GetFullPathNameW(w r1, i ${NSIS_MAX_STRLEN}, w .r1, p 0)'
        Call IsEmptyFolder
        ${If} $1 != $0
        ${AndIf} $2 == 0
            StrCpy $3 "it holds files that this suite did not put there"
            Goto refused
        ${EndIf}
        StrCpy $6 "$0"
        Call ProtectFolder
        ${If} $1 == 0
            StrCpy $3 "error $3"
            Goto refused
        ${EndIf}
        Return
    ${EndIf}

    ; The missing folders on the stack, the topmost on top.
    StrCpy $7 "$0"
    StrCpy $8 0
    ${DoUntil} ${FileExists} "$7\*.*"
        Push $7
        IntOp $8 $8 + 1
        ${GetParent} "$7" $7
        ${If} $7 == ""
            ${Break}
        ${EndIf}
    ${Loop}
    ${For} $9 1 $8
        Pop $6
        ${If} $R9 == ""
            StrCpy $R9 "$6"
        ${EndIf}
        ClearErrors
        CreateDirectory "$6"
        ${IfNot} ${FileExists} "$6\*.*"
            StrCpy $3 "$6 cannot be made"
            Goto refused
        ${EndIf}
        Call ProtectFolder
        ${If} $1 == 0
            StrCpy $3 "error $3 on $6"
            Goto refused
        ${EndIf}
    ${Next}
    Return

refused:
    ; The folders this installation made go again (only empty ones can).
    ${If} $R9 != ""
        StrCpy $7 "$0"
        ${Do}
            RMDir "$7"
            ${If} $7 == $R9
                ${Break}
            ${EndIf}
            ${GetParent} "$7" $7
            ${If} $7 == ""
                ${Break}
            ${EndIf}
        ${Loop}
    ${EndIf}
    MessageBox MB_OK|MB_ICONSTOP "$0 cannot be protected against changes by other users: \
        $3. Install the suite under $PROGRAMFILES32, or into a new or empty folder that \
        can be protected." /SD IDOK
    DetailPrint "Not installed: $0 cannot be protected: $3"
    SetErrorLevel ${EXIT_NOT_INSTALLED}
    Quit
FunctionEnd

; Removes what an installer of this suite wrote to the master: the sets (every subkey, each a
; set copied to users), "CurrentVersion", "DelayAfterResume" and the set switches (every
; value whose name holds "Setting"). Other values, such as the region Zonewatch records,
; stay. Users' copies under HKEY_CURRENT_USER are theirs and are never touched.
!macro CLEAR_TABLE_FUNCTION PREFIX
Function ${PREFIX}ClearTable
    ${Do}
        EnumRegKey $0 HKLM "${TABLE_ROOT}" 0
        ${If} $0 == ""
            ${Break}
        ${EndIf}
        DeleteRegKey HKLM "${TABLE_ROOT}\$0"
    ${Loop}
    StrCpy $1 0
    ${Do}
        EnumRegValue $0 HKLM "${TABLE_ROOT}" $1
        ${If} $0 == ""
            ${Break}
        ${EndIf}
        Push $0
        Call ${PREFIX}IsTableValue
        Pop $2
        ${If} $2 == 1
            DeleteRegValue HKLM "${TABLE_ROOT}" $0
        ${Else}
            IntOp $1 $1 + 1
        ${EndIf}
    ${Loop}
FunctionEnd

; 1 when the value name on the stack is one the table writes, else 0.
Function ${PREFIX}IsTableValue
    Exch $0
    Push $1
    Push $2
    Push $3
    Push $4
    StrCpy $1 0
    ${If} $0 == "CurrentVersion"
    ${OrIf} $0 == "DelayAfterResume"
        StrCpy $1 1
    ${Else}
        StrLen $2 $0
        StrCpy $3 0
        ${DoWhile} $3 < $2
            StrCpy $4 $0 7 $3
            ${If} $4 S== "Setting"
                StrCpy $1 1
                ${Break}
            ${EndIf}
            IntOp $3 $3 + 1
        ${Loop}
    ${EndIf}
    StrCpy $0 $1
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Exch $0
FunctionEnd
!macroend
!insertmacro CLEAR_TABLE_FUNCTION ""
!insertmacro CLEAR_TABLE_FUNCTION "un."

Section "Kestrel Button Suite"
    SetRegView 32
    ; An earlier version's Zapper is closed before its files are replaced.
    Call StopZapper
    Call ProtectInstallFolder

    SetOutPath "$INSTDIR"
    File "${PROGRAMS}\Zapper.exe"
    File "${PROGRAMS}\Startpad.exe"
    File "${PROGRAMS}\Tunerdesk.exe"
    File "${PROGRAMS}\Tilehop.exe"
    File "${PROGRAMS}\Zonewatch.exe"
    File "${PROGRAMS}\ModelProbe.exe"
    File "${PROGRAMS}\Dimmer.exe"
    File "${PROGRAMS}\tablecheck.exe"
    File "/oname=ConfigInfo.ini" "${CONFIG_INFO}"

    ; The master is written afresh, so that sets and lines a newer table no longer has leave
    ; it; "CurrentVersion" goes last, so that a master with a version is a whole one. A newer
    ; version makes every user's next start copy the master over the user's copy.
    Call ClearTable
    !insertmacro KESTREL_WRITE_BUTTON_TABLE "${TABLE_ROOT}"
    WriteRegStr HKLM "${TABLE_ROOT}" "CurrentVersion" "${VERSION}"

    ; Zapper starts in every user session, from the machine's Run key.
    WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\Zapper.exe"'

    WriteUninstaller "$INSTDIR\${UNINSTALLER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Zapper.exe"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\${UNINSTALLER}"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\${UNINSTALLER}" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
    SetRegView 32
    Call un.StopZapper

    ; Zapper's start goes first, so that no new session starts a half-removed suite.
    DeleteRegValue HKLM "${RUN_KEY}" "${RUN_VALUE}"
    Call un.ClearTable
    DeleteRegKey /ifempty HKLM "${TABLE_ROOT}"
    DeleteRegKey /ifempty HKLM "${MAKER_ROOT}"

    Delete /REBOOTOK "$INSTDIR\Zapper.exe"
    Delete /REBOOTOK "$INSTDIR\Startpad.exe"
    Delete /REBOOTOK "$INSTDIR\Tunerdesk.exe"
    Delete /REBOOTOK "$INSTDIR\Tilehop.exe"
    Delete /REBOOTOK "$INSTDIR\Zonewatch.exe"
    Delete /REBOOTOK "$INSTDIR\ModelProbe.exe"
    Delete /REBOOTOK "$INSTDIR\Dimmer.exe"
    Delete /REBOOTOK "$INSTDIR\tablecheck.exe"
    Delete "$INSTDIR\ConfigInfo.ini"
    Delete "$INSTDIR\${UNINSTALLER}"
    RMDir /REBOOTOK "$INSTDIR"
    ; The maker's folder of the default place, when nothing else of the maker's is in it.
    RMDir "$PROGRAMFILES32\KESTREL"

    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

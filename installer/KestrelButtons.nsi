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
; SE_FILE_OBJECT, for SetNamedSecurityInfoW.
!define SE_FILE_OBJECT 1
; sizeof(SECURITY_ATTRIBUTES) in a 32-bit process.
!define SECURITY_ATTRIBUTES_SIZE 12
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

; The protection FOLDER_PROTECTION as a security descriptor, in $4 (free it with LocalFree):
; $1 is nonzero when it was made, else $3 tells the error.
Function MakeFolderProtection
    System::Call 'advapi32::ConvertStringSecurityDescriptorToSecurityDescriptorW( \
                      w "${FOLDER_PROTECTION}", i ${SDDL_REVISION_1}, *p .r4, p 0) i .r1 ?e'
    Pop $3
FunctionEnd

; Makes the folder $6 with the protection $4 in the one call that makes it, so that it never
; exists without it: $1 is nonzero when the call made it, else $3 tells the error (183, a
; folder or file of that name is there already).
Function CreateProtectedFolder
    Push $5
    System::Call '*(i ${SECURITY_ATTRIBUTES_SIZE}, p r4, i 0) p .r5'
!ifdef TEST_TAKEN_BEFORE_CREATION
    ; A test's own build of the installer: another user makes the folder between the
    ; installer's look and its call.
    CreateDirectory "$6"
!endif
    System::Call 'kernel32::CreateDirectoryW(w r6, p r5) i .r1 ?e'
    Pop $3
    System::Free $5
    Pop $5
FunctionEnd

; Gives the folder $6 and everything already in it the protection $4: the folder's owner and
; protected list, handed down to its files and subfolders. $1 is 0 when it has it, else the
; error.
Function ProtectFolderAndContents
    Push $5
    Push $7
    Push $8
    System::Call 'advapi32::GetSecurityDescriptorOwner(p r4, *p .r5, *i .r8) i .r1'
    ${If} $1 == 0
        StrCpy $1 "no owner"
        Goto done
    ${EndIf}
    System::Call 'advapi32::GetSecurityDescriptorDacl(p r4, *i .r8, *p .r7, *i .r8) i .r1'
    ${If} $1 == 0
        StrCpy $1 "no access list"
        Goto done
    ${EndIf}
    System::Call 'advapi32::SetNamedSecurityInfoW(w r6, i ${SE_FILE_OBJECT}, \
                      i ${FOLDER_PROTECTION_PARTS}, p r5, p 0, p r7, p 0) i .r1'
done:
    Pop $8
    Pop $7
    Pop $5
FunctionEnd

; Makes sure that the install folder, when it lies outside the system's program folders, is
; protected as they are (FOLDER_PROTECTION) before any file goes into it: otherwise every user
; could replace the programs that the machine's Run key starts in every session,
; administrators' included, or put a library or a DbgLog.ini beside them.
; - A folder that is not there yet is made, with every missing folder above it, each with the
;   protection in the call that makes it: none exists unprotected for a moment, and a folder
;   that someone else makes first makes the call fail.
; - A folder that is there already is refused, unless it is this suite's recorded
;   installation (an upgrade): whoever made it keeps an owner's rights over it, and any handle
;   they opened on it, whatever protection it gets.
; - The recorded installation is given the protection again, handed down to what is in it;
;   the files are replaced by new ones (UPGRADE_IN_PLACE), since a file written over keeps its
;   own access list.
; Runs before a running Zapper is asked to close, so that a refused installation leaves it
; running. A refusal: a message (none when silent), exit code 2, nothing installed, and the
; folders this installation made go again.
Var UpgradeInPlace
Function CheckInstallFolder
    StrCpy $UpgradeInPlace 0
    StrCpy $R9 "" ; the topmost folder this installation made
    StrCpy $R8 "" ; the deepest one
    StrCpy $4 0   ; the protection, once made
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

    Call MakeFolderProtection
    ${If} $1 == 0
        StrCpy $4 0
        StrCpy $3 "its protection cannot be made (error $3)"
        Goto refused
    ${EndIf}

    ${If} ${FileExists} "$0"
        ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
        ${If} $1 != ""
            System::Call 'kernel32::GetFullPathNameW(w r1, i ${NSIS_MAX_STRLEN}, w .r1, p 0)'
        ${EndIf}
        ${If} $1 != $0
        ${OrIfNot} ${FileExists} "$0\*.*"
            StrCpy $3 "it exists already and is not this suite's installation"
            Goto refused
        ${EndIf}
        DetailPrint "Protecting $0 and what is in it"
        StrCpy $6 "$0"
        Call ProtectFolderAndContents
        ${If} $1 != 0
            StrCpy $3 "it cannot be protected (error $1)"
            Goto refused
        ${EndIf}
        StrCpy $UpgradeInPlace 1
        Goto protected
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
        DetailPrint "Creating $6, protected"
        Call CreateProtectedFolder
        ${If} $1 == 0
            StrCpy $3 "$6 cannot be made (error $3)"
            ; The folders still on the stack were not made.
            IntOp $9 $8 - $9
            ${For} $5 1 $9
                Pop $6
            ${Next}
            Goto refused
        ${EndIf}
        ${If} $R9 == ""
            StrCpy $R9 "$6"
        ${EndIf}
        StrCpy $R8 "$6"
    ${Next}

protected:
    System::Call 'kernel32::LocalFree(p r4)'
    Return

refused:
    ${If} $4 != 0
        System::Call 'kernel32::LocalFree(p r4)'
    ${EndIf}
    ; The folders this installation made go again, the deepest first.
    ${If} $R8 != ""
        StrCpy $7 "$R8"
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
    MessageBox MB_OK|MB_ICONSTOP "The suite cannot be installed into $0: $3. Install it under \
        $PROGRAMFILES32, or into a folder that does not exist yet." /SD IDOK
    DetailPrint "Not installed: $0: $3"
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

; Puts SOURCE into the install folder as NAME. In an upgrade of an installation outside the
; program folders the old file goes first, so that the new one is made afresh and inherits the
; folder's protection: a file written over would keep its own access list.
!macro INSTALL_FILE NAME SOURCE
    ${If} $UpgradeInPlace == 1
        Delete "$INSTDIR\${NAME}"
    ${EndIf}
    File "/oname=${NAME}" "${SOURCE}"
!macroend

Section "Kestrel Button Suite"
    SetRegView 32
    ; The folder first: a refused installation leaves a running Zapper as it was.
    Call CheckInstallFolder
    ; An earlier version's Zapper is closed before its files are replaced.
    Call StopZapper

    SetOutPath "$INSTDIR"
    !insertmacro INSTALL_FILE "Zapper.exe" "${PROGRAMS}\Zapper.exe"
    !insertmacro INSTALL_FILE "Startpad.exe" "${PROGRAMS}\Startpad.exe"
    !insertmacro INSTALL_FILE "Tunerdesk.exe" "${PROGRAMS}\Tunerdesk.exe"
    !insertmacro INSTALL_FILE "Tilehop.exe" "${PROGRAMS}\Tilehop.exe"
    !insertmacro INSTALL_FILE "Zonewatch.exe" "${PROGRAMS}\Zonewatch.exe"
    !insertmacro INSTALL_FILE "ModelProbe.exe" "${PROGRAMS}\ModelProbe.exe"
    !insertmacro INSTALL_FILE "Dimmer.exe" "${PROGRAMS}\Dimmer.exe"
    !insertmacro INSTALL_FILE "tablecheck.exe" "${PROGRAMS}\tablecheck.exe"
    !insertmacro INSTALL_FILE "ConfigInfo.ini" "${CONFIG_INFO}"

    ; The master is written afresh, so that sets and lines a newer table no longer has leave
    ; it; "CurrentVersion" goes last, so that a master with a version is a whole one. A newer
    ; version makes every user's next start copy the master over the user's copy.
    Call ClearTable
    !insertmacro KESTREL_WRITE_BUTTON_TABLE "${TABLE_ROOT}"
    WriteRegStr HKLM "${TABLE_ROOT}" "CurrentVersion" "${VERSION}"

    ; Zapper starts in every user session, from the machine's Run key.
    WriteRegStr HKLM "${RUN_KEY}" "${RUN_VALUE}" '"$INSTDIR\Zapper.exe"'

    ${If} $UpgradeInPlace == 1
        Delete "$INSTDIR\${UNINSTALLER}"
    ${EndIf}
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

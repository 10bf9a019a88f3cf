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
; A running Zapper is found by its hidden window, as Zapper's own "/exit" finds it.
!define ZAPPER_CLASS "#32770"
!define ZAPPER_CAPTION "ZapperHost"
; Zapper answers "/exit" once its start-up is over, which waits for the firmware's wake-up
; code for up to 21 s and a resume's delay besides: 60 s in steps of 100 ms.
!define STOP_STEP_MS 100
!define STOP_STEPS 600
!define STOP_TIMEOUT_MS 60000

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

; Ends this session's running Zapper, if any, and waits (bounded) until its program file is
; free. Zapper's own "/exit" is used only when one runs: without a running instance it would
; start and stay. Zapper in other users' sessions cannot be reached from here.
!macro STOP_ZAPPER_FUNCTION PREFIX
Function ${PREFIX}StopZapper
    FindWindow $0 "${ZAPPER_CLASS}" "${ZAPPER_CAPTION}"
    ${If} $0 == 0
        Return
    ${EndIf}
    DetailPrint "Closing the running Zapper"
    ${If} ${FileExists} "$INSTDIR\Zapper.exe"
        Exec '"$INSTDIR\Zapper.exe" /exit'
    ${Else}
        ; Not this installation's Zapper: asked directly, as its "/exit" would.
        SendMessage $0 ${WM_CLOSE} 0 0 /TIMEOUT=${STOP_TIMEOUT_MS}
    ${EndIf}
    StrCpy $1 0
    ${Do}
        FindWindow $0 "${ZAPPER_CLASS}" "${ZAPPER_CAPTION}"
        ${If} $0 == 0
            ${Break}
        ${EndIf}
        IntOp $1 $1 + 1
        ${If} $1 >= ${STOP_STEPS}
            DetailPrint "Zapper did not close"
            Return
        ${EndIf}
        Sleep ${STOP_STEP_MS}
    ${Loop}
    ; The window goes first, the process just after; its program file stays locked until then.
    ${IfNot} ${FileExists} "$INSTDIR\Zapper.exe"
        Return
    ${EndIf}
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

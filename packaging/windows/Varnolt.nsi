; Varnolt's installer: per machine into a folder Varnolt of its own (in Program
; Files unless the person chooses another place), a Start-menu shortcut, an
; uninstaller listed under Apps & features; /S installs and uninstalls
; silently. It never overwrites or removes a file it did not put there, and an
; earlier installation in another folder is uninstalled first, so that there is
; always one. Every change is all or nothing: while Varnolt runs, neither the
; installer nor the uninstaller touches a file or the registration (it says so
; and offers Retry and Cancel; silently it ends with exit code 2), and it never
; ends the person's program.
; The 32-bit and the 64-bit installer make one product: one registration in the
; 64-bit registry view on 64-bit Windows and one shortcut, so the one replaces
; the other in its folder. Two would put two entries named Varnolt under Apps &
; features and two Start-menu entries for one program, with nothing to tell
; the person which to keep.
; Built by cmake/downloads_windows.cmake, which passes:
;   ARCH (win64 | win32), VERSION, EXE, LICENSE_FILE, ICON, WIZARD_BITMAP,
;   HEADER_BITMAP, OUTFILE, PUBLISHER, COPYRIGHT, DESCRIPTION
Unicode true
!if "${ARCH}" == "win64"
    Target amd64-unicode
!else
    Target x86-unicode
!endif
SetCompressor /SOLID lzma
; Every build of one commit gives the same bytes: no file's build-time date
; goes in (and no date define is used anywhere).
SetDateSave off

!include "MUI2.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnolt"
!define FOLDER "Varnolt"

Name "Varnolt"
OutFile "${OUTFILE}"
BrandingText "Varnolt ${VERSION}"
RequestExecutionLevel admin
; A 64-bit installer sees the native registry and Program Files; the 32-bit
; one installs the 32-bit program where Windows keeps 32-bit programs.
!if "${ARCH}" == "win64"
    !define DEFAULT_DIR "$PROGRAMFILES64\${FOLDER}"
!else
    !define DEFAULT_DIR "$PROGRAMFILES\${FOLDER}"
!endif
InstallDir "${DEFAULT_DIR}"
; A drive root is a place to choose too: C:\ gives C:\Varnolt. (The registered
; folder is read in .onInit, from the one registry view both installers use.)
AllowRootDirInstall true
; No Ignore for a file that cannot be written: Retry or Cancel.
AllowSkipFiles off
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Varnolt"
VIAddVersionKey /LANG=1033 "FileDescription" "Installs Varnolt"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=1033 "LegalCopyright" "${COPYRIGHT}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
; Every page shows Varnolt's icon: the welcome and finish pages beside their
; text, the pages between (and the uninstaller's) in their header.
!define MUI_WELCOMEFINISHPAGE_BITMAP "${WIZARD_BITMAP}"
!define MUI_HEADERIMAGE
!define MUI_HEADERIMAGE_RIGHT
!define MUI_HEADERIMAGE_BITMAP "${HEADER_BITMAP}"
!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${LICENSE_FILE}"
!define MUI_DIRECTORYPAGE_TEXT_TOP "Setup installs Varnolt into a folder named ${FOLDER} of its own. \
    When you choose another folder, Varnolt goes into a new folder ${FOLDER} inside it."
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Varnolt.exe"
!define MUI_FINISHPAGE_RUN_TEXT "Run Varnolt"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; What Cancel in the box that says Varnolt is running leaves: nothing changed,
; as long as nothing has been.
Var CancelLeaves

; What the installer and the uninstaller both need; NSIS wants each function
; twice, the uninstaller's named un.*.
!macro SharedFunctions un
; One registration for both installers: on 64-bit Windows the 32-bit one
; reads and writes the 64-bit registry view too.
Function ${un}OneRegistryView
!if "${ARCH}" != "win64" ; whose own view it is
    ${If} ${RunningX64}
        SetRegView 64
    ${EndIf}
!endif
FunctionEnd

; The folder in $R0 without trailing backslashes, but a drive root's (C:\).
Function ${un}TrimFolder
    Push $R1
again:
    StrLen $R1 $R0
    IntCmp $R1 3 done done
    StrCpy $R1 $R0 1 -1
    StrCmp $R1 "\" 0 done
    StrCpy $R0 $R0 -1
    Goto again
done:
    Pop $R1
FunctionEnd

; The folder in $R0 in one spelling: no trailing backslash (but a drive root's),
; the full path in short names where it exists, so that two spellings of one
; folder compare equal (NSIS compares strings without regard to case).
Function ${un}Normalise
    Call ${un}TrimFolder
    Push $R1
    ; Empty for a folder that is not there.
    GetFullPathName /SHORT $R1 $R0
    ClearErrors
    ${If} $R1 != ""
        StrCpy $R0 $R1
    ${EndIf}
    Pop $R1
FunctionEnd

; Sets $R2 to 1 when $R0 and $R1 name one folder, else to "".
Function ${un}SameFolder
    Push $R0
    Call ${un}Normalise
    StrCpy $R2 $R0
    StrCpy $R0 $R1
    Call ${un}Normalise
    ${If} $R0 == $R2
        StrCpy $R2 1
    ${Else}
        StrCpy $R2 ""
    ${EndIf}
    Pop $R0
FunctionEnd

; Sets $R9 to the first of Varnolt's files in the folder $R0 that cannot be
; opened for writing, else to "". A running program's file cannot (Windows and
; Wine alike), so this is asked before anything is written or deleted; a file
; that is not there is not in use.
Function ${un}InUse
    Push $R1
    Push $R2
    StrCpy $R9 ""
    !insertmacro ProbeFile "$R0\Varnolt.exe"
    !insertmacro ProbeFile "$R0\LICENSE"
    Pop $R2
    Pop $R1
FunctionEnd

; Called with $R9 in use: says so, returns on Retry, and on Cancel ends with
; exit code 2, which is also what a silent run does. $CancelLeaves says what.
Function ${un}RetryOrStop
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "Varnolt is running (or another program has $R9 \
        open). Please close it, then choose Retry.$\r$\n$\r$\nCancel stops here: \
        $CancelLeaves" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
retry:
FunctionEnd
!macroend

; Sets $R9 to FILE when it is there and cannot be opened for writing.
!macro ProbeFile FILE
    ${If} $R9 == ""
        ; GENERIC_WRITE, shared with every other opener, OPEN_EXISTING.
        System::Call 'kernel32::CreateFileW(w "${FILE}", i 0x40000000, i 7, p 0, i 3, i 0x80, p 0) p .R1 ?e'
        Pop $R2
        ${If} $R1 P= -1
            ${If} $R2 <> 2 ; ERROR_FILE_NOT_FOUND
            ${AndIf} $R2 <> 3 ; ERROR_PATH_NOT_FOUND
                StrCpy $R9 "${FILE}"
            ${EndIf}
        ${Else}
            System::Call 'kernel32::CloseHandle(p R1)'
        ${EndIf}
    ${EndIf}
!macroend

!insertmacro SharedFunctions ""
!insertmacro SharedFunctions "un."

; The files go into a folder Varnolt of their own: a folder the person picks
; (or /D= names), a drive root too, is its parent, unless it is called Varnolt
; already.
Function OwnFolder
    StrCpy $R0 "$INSTDIR"
    Call TrimFolder
    StrLen $R1 "${FOLDER}"
    IntOp $R1 $R1 + 1
    StrCpy $R2 $R0 "" -$R1
    ${If} $R2 == "\${FOLDER}" ; case-insensitive, as Windows' names are
        StrCpy $INSTDIR $R0
    ${Else}
        StrCpy $R1 $R0 1 -1
        ${If} $R1 == "\"
            StrCpy $INSTDIR "$R0${FOLDER}"
        ${Else}
            StrCpy $INSTDIR "$R0\${FOLDER}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Sets $0 to a message when the folder holds a file named like one of ours that
; this installer did not put there (the folder is not where the uninstall entry
; says Varnolt is), else to "".
Function CheckFolder
    StrCpy $0 ""
    ; Found only once the files are written, after an earlier installation
    ; elsewhere has gone, it would leave none.
    ${If} ${FileExists} "$INSTDIR"
    ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $0 "$INSTDIR is a file, not a folder. Setup leaves it alone: please choose \
            another folder."
        Return
    ${EndIf}
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
        StrCpy $R1 "$INSTDIR"
        Call SameFolder
        ${IfThen} $R2 == 1 ${|} Return ${|}
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\Varnolt.exe"
    ${OrIf} ${FileExists} "$INSTDIR\LICENSE"
    ${OrIf} ${FileExists} "$INSTDIR\uninstall.exe"
        StrCpy $0 "$INSTDIR already holds files named like Varnolt's (Varnolt.exe, LICENSE, \
            uninstall.exe) that Setup did not put there. Setup leaves them alone: please \
            choose another folder."
    ${EndIf}
FunctionEnd

; Ends Setup, nothing changed, for the folder $R0 that /D= names and Setup
; cannot use.
Function Unusable
    MessageBox MB_ICONSTOP "Setup cannot install into $\"$R0$\": /D= comes last and takes the \
        full path of a folder, such as C:\Tools, without quotes, and no part of it may be a \
        file. Nothing has been changed." /SD IDOK
    SetErrorLevel 2
    Abort
FunctionEnd

; $INSTDIR is the registered installation's folder unless /D= names another.
; (InstallDirRegKey would read the 32-bit installer's own registry view.)
Function RegisteredUnlessNamed
    ; NSIS takes /D= from its command line, after a space, as it is written.
    System::Call 'kernel32::GetCommandLineW() t .R0'
    StrLen $R1 $R0
    StrCpy $R2 0
    ${DoWhile} $R2 < $R1
        StrCpy $R3 $R0 4 $R2
        ; Quoted whole, as some shells quote an argument with a space, /D=
        ; is not seen by NSIS at all.
        ${If} $R3 S== '"/D='
            IntOp $R2 $R2 + 4
            StrCpy $R0 $R0 "" $R2
            Call Unusable
        ${EndIf}
        ${If} $R3 S== " /D="
            ; A folder NSIS cannot use (relative, quoted, on a drive or share
            ; that is not there, a file on its way) it silently replaces with
            ; Program Files, which would also move an installation from where
            ; it is; what was asked for is refused instead.
            IntOp $R2 $R2 + 4
            StrCpy $R0 $R0 "" $R2
            Call TrimFolder
            ${If} $INSTDIR == "${DEFAULT_DIR}"
            ${AndIf} $R0 != "${DEFAULT_DIR}"
                Call Unusable
            ${EndIf}
            Return
        ${EndIf}
        IntOp $R2 $R2 + 1
    ${Loop}
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
        StrCpy $INSTDIR $R0
    ${EndIf}
FunctionEnd

Function .onInit
    SetShellVarContext all
    Call OneRegistryView
    Call RegisteredUnlessNamed
    Call OwnFolder
    ${If} ${Silent}
        Call CheckFolder
        ${If} $0 != ""
            MessageBox MB_ICONSTOP "$0" /SD IDOK
            SetErrorLevel 2
            Abort
        ${EndIf}
    ${EndIf}
FunctionEnd

Function DirectoryLeave
    Call OwnFolder
    ; The box shows the folder Varnolt goes into; leaving the page reads
    ; $INSTDIR back from it, so without this a typed C:\Tools would stay.
    SendMessage $mui.DirectoryPage.Directory ${WM_SETTEXT} 0 "STR:$INSTDIR"
    Call CheckFolder
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0"
        Abort ; stays on the page
    ${EndIf}
FunctionEnd

; Adds the size in bytes of FILE to $0.
!macro AddFileSize FILE
    FileOpen $1 "${FILE}" r
    FileSeek $1 0 END $2
    FileClose $1
    IntOp $0 $0 + $2
!macroend

; Writes FILE with the given File or WriteUninstaller line; a file that cannot
; be written (Varnolt started since the check) is offered again or ends Setup.
!macro WriteOrStop FILE WRITE
    ${Do}
        ClearErrors
        ${WRITE}
        ${IfNot} ${Errors}
            ${ExitDo}
        ${EndIf}
        StrCpy $R9 "${FILE}"
        Call RetryOrStop
    ${Loop}
!macroend

Section "Varnolt"
    ; The folder rule once more, however the folder was chosen.
    Call OwnFolder
    Call CheckFolder
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    ; An earlier installation in another folder goes. Only a registration
    ; as this installer writes it counts: a folder named in it alone (an
    ; edited InstallLocation) may be someone else's.
    StrCpy $5 ""
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ReadRegStr $R3 HKLM "${UNINSTALL_KEY}" "UninstallString"
    ${If} $R0 != ""
    ${AndIf} $R3 == '"$R0\uninstall.exe"'
        StrCpy $R1 "$INSTDIR"
        Call SameFolder
        ${If} $R2 != 1
        ${AndIf} ${FileExists} "$R0\uninstall.exe"
            StrCpy $5 $R0
        ${EndIf}
    ${EndIf}

    ; Nothing is written while Varnolt runs from either folder.
    StrCpy $CancelLeaves "nothing has been changed."
    ${Do}
        StrCpy $R0 "$INSTDIR"
        Call InUse
        ${If} $R9 == ""
        ${AndIf} $5 != ""
            StrCpy $R0 $5
            Call InUse
        ${EndIf}
        ${If} $R9 == ""
            ${ExitDo}
        ${EndIf}
        Call RetryOrStop
    ${Loop}

    ${If} $5 != ""
        ; By this installer's own uninstaller, never by the program found
        ; there; from outside the folder, so that it removes uninstall.exe as
        ; well and its exit code comes back (started in place, it would hand
        ; over to a copy of its own and end at once).
        InitPluginsDir
        ClearErrors
        WriteUninstaller "$PLUGINSDIR\earlier-uninstall.exe"
        ${IfNot} ${Errors}
            ExecWait '"$PLUGINSDIR\earlier-uninstall.exe" /S _?=$5' $0
        ${EndIf}
        ${If} ${Errors}
        ${OrIf} $0 <> 0
            MessageBox MB_ICONSTOP "Varnolt is installed in $5 too, and that installation could \
                not be removed (is Varnolt running from there?). Nothing has been changed." /SD IDOK
            SetErrorLevel 2
            Abort
        ${EndIf}
        Delete "$PLUGINSDIR\earlier-uninstall.exe"
    ${EndIf}

    ; Only a program started since the check can stop these now.
    StrCpy $CancelLeaves "Varnolt's files are not all written; please run Setup again."
    SetOutPath "$INSTDIR"
    ; A file that cannot be written sets the error flag, with no question.
    SetOverwrite try
    !insertmacro WriteOrStop "$INSTDIR\Varnolt.exe" 'File "/oname=Varnolt.exe" "${EXE}"'
    !insertmacro WriteOrStop "$INSTDIR\LICENSE" 'File "/oname=LICENSE" "${LICENSE_FILE}"'
    !insertmacro WriteOrStop "$INSTDIR\uninstall.exe" 'WriteUninstaller "$INSTDIR\uninstall.exe"'
    SetOverwrite on
    CreateShortcut "$SMPROGRAMS\Varnolt.lnk" "$INSTDIR\Varnolt.exe" "" "$INSTDIR\Varnolt.exe" 0 \
        SW_SHOWNORMAL "" "${DESCRIPTION}"

    ; The registration last, once every file is in place.
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnolt"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Varnolt.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
    ; What this installer wrote, in KB, whatever else shares the folder.
    StrCpy $0 0
    !insertmacro AddFileSize "$INSTDIR\Varnolt.exe"
    !insertmacro AddFileSize "$INSTDIR\LICENSE"
    !insertmacro AddFileSize "$INSTDIR\uninstall.exe"
    IntOp $0 $0 + 1023
    IntOp $0 $0 / 1024
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; An uninstaller removes only the installation it belongs to: the one
; registered in its own folder ($INSTDIR: where uninstall.exe is, or what _?=
; names). A copy anywhere else removes nothing.
Function un.onInit
    SetShellVarContext all
    Call un.OneRegistryView
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 == ""
        MessageBox MB_ICONSTOP "No Varnolt installation is registered on this computer, so this \
            uninstaller in $INSTDIR removes nothing." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    StrCpy $R1 "$INSTDIR"
    Call un.SameFolder
    ${If} $R2 != 1
        MessageBox MB_ICONSTOP "Varnolt is installed in $R0, not in $INSTDIR. This uninstaller \
            belongs to no installation here and removes nothing; Varnolt is removed under \
            Apps & features." /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
FunctionEnd

; Removes what the installer wrote and nothing else, all or nothing: first its
; three files (none while Varnolt runs), then the folder when that is empty,
; and only then the shortcut and the entry under Apps & features.
Section "Uninstall"
    StrCpy $CancelLeaves "nothing has been changed."
    ${Do}
        StrCpy $R0 "$INSTDIR"
        Call un.InUse
        ${If} $R9 == ""
            ClearErrors
            Delete "$INSTDIR\Varnolt.exe"
            ${IfNot} ${Errors}
                ${ExitDo}
            ${EndIf}
            StrCpy $R9 "$INSTDIR\Varnolt.exe"
        ${EndIf}
        Call un.RetryOrStop
    ${Loop}
    StrCpy $CancelLeaves "Varnolt is removed in part and still registered; please uninstall \
        it again."
    ${Do}
        ClearErrors
        Delete "$INSTDIR\LICENSE"
        ${IfNot} ${Errors}
            ${ExitDo}
        ${EndIf}
        StrCpy $R9 "$INSTDIR\LICENSE"
        Call un.RetryOrStop
    ${Loop}
    ; Run in place (_?=), an uninstaller cannot remove its own file: NSIS
    ; leaves that to whoever started it so. Run as usual it works from a copy,
    ; and the starter it came from may still be ending for a moment.
    StrCpy $R0 "$EXEDIR"
    StrCpy $R1 "$INSTDIR"
    Call un.SameFolder
    ${If} $R2 != 1
        StrCpy $1 0
        ${Do}
            ClearErrors
            Delete "$INSTDIR\uninstall.exe"
            ${IfNot} ${Errors}
                ${ExitDo}
            ${EndIf}
            IntOp $1 $1 + 1
            ${If} $1 < 50
                Sleep 100
            ${Else}
                StrCpy $R9 "$INSTDIR\uninstall.exe"
                Call un.RetryOrStop
                StrCpy $1 0
            ${EndIf}
        ${Loop}
    ${EndIf}
    RMDir "$INSTDIR"
    Delete "$SMPROGRAMS\Varnolt.lnk"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

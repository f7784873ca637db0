; Varnolt's installer: per machine into a folder Varnolt of its own (in Program
; Files unless the person chooses another place), a Start-menu shortcut, an
; uninstaller listed under Apps & features; /S installs and uninstalls
; silently. It never overwrites or removes a file it did not put there, and an
; earlier installation in another folder is uninstalled first, so that there is
; always one. Built by cmake/downloads_windows.cmake, which passes:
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
!include "FileFunc.nsh"
!include "LogicLib.nsh"

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnolt"
!define FOLDER "Varnolt"

Name "Varnolt"
OutFile "${OUTFILE}"
BrandingText "Varnolt ${VERSION}"
RequestExecutionLevel admin
; A 64-bit installer sees the native registry and Program Files; the 32-bit
; one installs the 32-bit program where Windows keeps 32-bit programs.
!if "${ARCH}" == "win64"
    InstallDir "$PROGRAMFILES64\${FOLDER}"
!else
    InstallDir "$PROGRAMFILES\${FOLDER}"
!endif
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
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

; The files go into a folder Varnolt of their own: a folder the person picks
; (or /D= names) is its parent, unless it is called Varnolt already.
Function OwnFolder
    ${GetFileName} "$INSTDIR" $0
    ${If} $0 != "${FOLDER}" ; case-insensitive, as Windows' names are
        StrCpy $0 "$INSTDIR" 1 -1
        ${If} $0 == "\"
            StrCpy $INSTDIR "$INSTDIR${FOLDER}"
        ${Else}
            StrCpy $INSTDIR "$INSTDIR\${FOLDER}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; Sets $0 to a message when the folder holds a file named like one of ours that
; this installer did not put there (the folder is not where the uninstall entry
; says Varnolt is), else to "".
Function CheckFolder
    StrCpy $0 ""
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 == "$INSTDIR"
        Return
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\Varnolt.exe"
    ${OrIf} ${FileExists} "$INSTDIR\LICENSE"
    ${OrIf} ${FileExists} "$INSTDIR\uninstall.exe"
        StrCpy $0 "$INSTDIR already holds files named like Varnolt's (Varnolt.exe, LICENSE, \
            uninstall.exe) that Setup did not put there. Setup leaves them alone: please \
            choose another folder."
    ${EndIf}
FunctionEnd

Function .onInit
    SetShellVarContext all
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
    Call CheckFolder
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0"
        Abort ; stays on the page
    ${EndIf}
FunctionEnd

Function un.onInit
    SetShellVarContext all
FunctionEnd

; Adds the size in bytes of FILE to $0.
!macro AddFileSize FILE
    FileOpen $1 "${FILE}" r
    FileSeek $1 0 END $2
    FileClose $1
    IntOp $0 $0 + $2
!macroend

Section "Varnolt"
    ; An earlier installation in another folder goes first, silently through
    ; its own uninstaller. _?= runs that in place, so ExecWait waits for it; it
    ; cannot remove itself then, so this does, with the folder if it is empty.
    ReadRegStr $1 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $1 != ""
    ${AndIf} $1 != "$INSTDIR"
    ${AndIf} ${FileExists} "$1\uninstall.exe"
        ExecWait '"$1\uninstall.exe" /S _?=$1'
        Delete "$1\uninstall.exe"
        RMDir "$1"
    ${EndIf}

    SetOutPath "$INSTDIR"
    File "/oname=Varnolt.exe" "${EXE}"
    File "/oname=LICENSE" "${LICENSE_FILE}"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    CreateShortcut "$SMPROGRAMS\Varnolt.lnk" "$INSTDIR\Varnolt.exe" "" "$INSTDIR\Varnolt.exe" 0 \
        SW_SHOWNORMAL "" "${DESCRIPTION}"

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

; Removes what the installer wrote and nothing else: its three files, the folder
; when that is empty then, and the shortcut and the entry under Apps & features
; when they are this installation's.
Section "Uninstall"
    ReadRegStr $0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $0 == "$INSTDIR"
        Delete "$SMPROGRAMS\Varnolt.lnk"
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
    ${EndIf}
    Delete "$INSTDIR\Varnolt.exe"
    Delete "$INSTDIR\LICENSE"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
SectionEnd

; Varnolt's installer: per machine into a folder Varnolt of its own (in Program
; Files unless the person chooses another place), a Start-menu shortcut, an
; uninstaller listed under Apps & features; /S installs and uninstalls
; silently. It never overwrites or removes a file it did not put there.
; Every run is one transaction, under one lock that Setup and the uninstaller
; of either architecture take before they read anything: each file that goes
; is first moved aside in its own folder and held there open for writing,
; shared with no reader or writer (a running Varnolt, or any program with the
; file open in any sharing mode, fails this), the new files and the link are
; written, each made new and held by this run alone until its end, marked to
; be deleted when let go until all are in place, then the registration; any
; step that fails undoes every step before it, so the machine holds the one
; installation it had or the one it was asked for. Only then are the files
; moved aside deleted. What a run ended by force had moved aside, the next
; run puts back first. A failure says so and offers Retry and Cancel
; (silently: exit code 2); it never ends the person's program.
; Every folder (/D=, the folder page, the registry) is taken in the system's
; own spelling of its full path (GetFullPathNameW), once, before any rule reads
; it or any comparison; one whose folder Varnolt would not fit Windows' paths
; (MAX_PATH) with every name a run puts in it is refused.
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
; The longest folder Varnolt goes into: with the longest name a run puts in
; it, "\uninstall.exe.removing" (23 characters), every path a run makes fits
; in MAX_PATH, 260 characters with the terminating zero, which the shell's
; links, a program's start and Windows' own paths hold (a Start-menu link to a
; longer path is written with no target at all). Defined before the messages
; that name it: a name not yet defined stays in a text as written, unnoticed.
!define MAX_FOLDER 236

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
!define MUI_DIRECTORYPAGE_TEXT_TOP "$(FolderRule)"
!define MUI_PAGE_CUSTOMFUNCTION_LEAVE DirectoryLeave
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!define MUI_FINISHPAGE_RUN "$INSTDIR\Varnolt.exe"
!define MUI_FINISHPAGE_RUN_TEXT "$(RunVarnolt)"
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; Setup and the uninstaller speak the system's user-interface language when
; it is German, and English otherwise (the first one named); NSIS picks it at
; their start. The name Varnolt, in Apps & features and the Start menu, is the
; same in both.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "German"

LangString FolderRule ${LANG_ENGLISH} "Setup installs Varnolt into a folder named ${FOLDER} of its \
    own. When you choose another folder, Varnolt goes into a new folder ${FOLDER} inside it."
LangString FolderRule ${LANG_GERMAN} "Setup installiert Varnolt in einen eigenen Ordner namens \
    ${FOLDER}. Wenn Sie einen anderen Ordner wählen, kommt Varnolt in einen neuen Ordner \
    ${FOLDER} darin."
LangString TheEntry ${LANG_ENGLISH} "the entry under Apps & features"
LangString TheEntry ${LANG_GERMAN} "den Eintrag unter Apps & Features"
LangString RunVarnolt ${LANG_ENGLISH} "Run Varnolt"
LangString RunVarnolt ${LANG_GERMAN} "Varnolt starten"
LangString AnotherSetup ${LANG_ENGLISH} "Another Varnolt Setup is running (an installer or an \
    uninstaller of Varnolt). Please finish it, then choose Retry.$\r$\n$\r$\nCancel stops \
    here: nothing has been changed."
LangString AnotherSetup ${LANG_GERMAN} "Ein anderes Setup von Varnolt läuft (ein \
    Installations- oder Deinstallationsprogramm von Varnolt). Bitte beenden Sie es und wählen \
    Sie dann Wiederholen.$\r$\n$\r$\nAbbrechen hört hier auf: Es wurde nichts geändert."
LangString InUse ${LANG_ENGLISH} "Varnolt is running (or another program has $R9 open, or it \
    cannot be written, or stands in the way). Please close it, then choose \
    Retry.$\r$\n$\r$\nCancel stops here: nothing has been changed."
LangString InUse ${LANG_GERMAN} "Varnolt läuft (oder ein anderes Programm hat $R9 geöffnet, \
    oder es lässt sich nicht schreiben oder steht im Weg). Bitte schließen Sie es und wählen \
    Sie dann Wiederholen.$\r$\n$\r$\nAbbrechen hört hier auf: Es wurde nichts geändert."
LangString CannotUseFolder ${LANG_ENGLISH} "Setup cannot install into $\"$Chosen$\": it takes \
    the full path of a folder on a drive or share, such as C:\Tools, whose folder ${FOLDER} has \
    at most ${MAX_FOLDER} characters, and no part of it may be a file. Nothing has been changed."
LangString CannotUseFolder ${LANG_GERMAN} "Setup kann nicht in $\"$Chosen$\" installieren: Es \
    braucht den vollständigen Pfad eines Ordners auf einem Laufwerk oder einer Freigabe, etwa \
    C:\Tools, dessen Ordner ${FOLDER} höchstens ${MAX_FOLDER} Zeichen hat, und kein Teil davon \
    darf eine Datei sein. Es wurde nichts geändert."
LangString FolderIsAFile ${LANG_ENGLISH} "$INSTDIR is a file, not a folder. Setup leaves it \
    alone: please choose another folder."
LangString FolderIsAFile ${LANG_GERMAN} "$INSTDIR ist eine Datei, kein Ordner. Setup lässt sie, \
    wie sie ist: Bitte wählen Sie einen anderen Ordner."
LangString FilesNotOurs ${LANG_ENGLISH} "$INSTDIR already holds files named like Varnolt's \
    (Varnolt.exe, LICENSE, uninstall.exe) that Setup did not put there. Setup leaves them alone: \
    please choose another folder."
LangString FilesNotOurs ${LANG_GERMAN} "$INSTDIR enthält schon Dateien mit den Namen von \
    Varnolts Dateien (Varnolt.exe, LICENSE, uninstall.exe), die Setup nicht dort abgelegt hat. \
    Setup lässt sie, wie sie sind: Bitte wählen Sie einen anderen Ordner."
LangString CommandLineTooLong ${LANG_ENGLISH} "Setup's command line is longer than the \
    ${NSIS_MAX_STRLEN} characters it can read whole; /D= takes the full path of a folder, whose \
    folder ${FOLDER} has at most ${MAX_FOLDER} characters. Nothing has been changed."
LangString CommandLineTooLong ${LANG_GERMAN} "Die Befehlszeile von Setup ist länger als die \
    ${NSIS_MAX_STRLEN} Zeichen, die es ganz lesen kann; /D= braucht den vollständigen Pfad eines \
    Ordners, dessen Ordner ${FOLDER} höchstens ${MAX_FOLDER} Zeichen hat. Es wurde nichts \
    geändert."
LangString QuotedFolder ${LANG_ENGLISH} "Setup cannot install into $\"$R0$\": /D= comes last \
    and takes the full path of a folder, such as C:\Tools, without quotes. Nothing has been \
    changed."
LangString QuotedFolder ${LANG_GERMAN} "Setup kann nicht in $\"$R0$\" installieren: /D= steht \
    zuletzt und braucht den vollständigen Pfad eines Ordners, etwa C:\Tools, ohne \
    Anführungszeichen. Es wurde nichts geändert."
LangString CannotPrepare ${LANG_ENGLISH} "Setup cannot prepare its files in $PLUGINSDIR (the disk \
    full, or no permission). Nothing has been changed."
LangString CannotPrepare ${LANG_GERMAN} "Setup kann seine Dateien nicht in $PLUGINSDIR vorbereiten \
    (der Datenträger ist voll, oder es fehlt die Berechtigung). Es wurde nichts geändert."
LangString NotPutBack ${LANG_ENGLISH} "Not everything could be put back as it was: \
    another program still has open the file that was to replace $NotPutBack. Until that \
    program lets go of it, the earlier file is $NotPutBack.removing. The next Setup or \
    uninstaller puts it back before anything else."
LangString NotPutBack ${LANG_GERMAN} "Es ließ sich nicht alles wiederherstellen, wie es war: \
    Ein anderes Programm hat die Datei, die $NotPutBack ersetzen sollte, noch geöffnet. Bis \
    dieses Programm sie freigibt, ist die frühere Datei $NotPutBack.removing. \
    Das nächste Setup oder Deinstallationsprogramm legt sie vor allem anderen zurück."
LangString NoneRegistered ${LANG_ENGLISH} "No Varnolt installation is registered on this \
    computer, so this uninstaller in $INSTDIR removes nothing."
LangString NoneRegistered ${LANG_GERMAN} "Auf diesem Computer ist keine Installation von Varnolt \
    eingetragen; dieses Deinstallationsprogramm in $INSTDIR entfernt daher nichts."
LangString RegisteredElsewhere ${LANG_ENGLISH} "Varnolt is registered in $R0, not in $INSTDIR. \
    This uninstaller belongs to no installation here and removes nothing; Varnolt is removed \
    under Apps & features."
LangString RegisteredElsewhere ${LANG_GERMAN} "Varnolt ist in $R0 eingetragen, nicht in \
    $INSTDIR. Dieses Deinstallationsprogramm gehört zu keiner Installation hier und entfernt \
    nichts; Varnolt wird unter Apps & Features entfernt."

; The files this installer writes, each moved aside (NAME.removing in its
; folder) and held while a run replaces or removes it.
Var HeldExe
Var HeldLicence
Var HeldUninstaller
Var OldExe
Var OldLicence
Var OldUninstaller
Var HeldLink
; The folder chosen, as it was written (NSIS would trim $INSTDIR's C:\ to C:).
Var Chosen
; The earlier installation in another folder that an install replaces, or "".
Var OldDir
; 1 when an install updates the installation registered in $INSTDIR.
Var InPlace
; A file moved aside that an undone run could not put back, or "".
Var NotPutBack
; The topmost folder an install created for $INSTDIR, or "".
Var MadeTop
; The files an install writes, each held from its making to the end of the
; run (see PlaceNew): the handle, or "".
Var NewExe
Var NewLicence
Var NewUninstaller
Var NewLink
; The size of the files an install writes, in KB (see MakeNewFiles).
Var SizeKB
; 1 once an install has begun to write the registration.
Var WroteRegistration
; The registration as it was before an install wrote it: each value, and
; whether it was there; HadAny is 1 when any of them was.
Var HadAny
!macro RegistrationValue NAME
    Var Saved${NAME}
    Var Had${NAME}
!macroend
!insertmacro RegistrationValue DisplayName
!insertmacro RegistrationValue DisplayVersion
!insertmacro RegistrationValue Publisher
!insertmacro RegistrationValue DisplayIcon
!insertmacro RegistrationValue InstallLocation
!insertmacro RegistrationValue UninstallString
!insertmacro RegistrationValue QuietUninstallString
!insertmacro RegistrationValue NoModify
!insertmacro RegistrationValue NoRepair
!insertmacro RegistrationValue EstimatedSize

; A run that was killed leaves what it had moved aside as NAME.removing, and
; nothing of what it wrote: those files were marked to be deleted as its
; handles closed (PlaceNew). (The power gone closes no handle: what it wrote
; stays.) So a file of the
; registered installation, or its link, that is missing while its
; NAME.removing is there was moved aside by such a run, and goes back before
; anything else is read. (A NAME.removing beside its NAME is not known to be
; ours: it stays, in the way, as MoveAside says.)
!macro PutBackCutOff PATH
    ${IfNot} ${FileExists} "${PATH}"
    ${AndIf} ${FileExists} "${PATH}.removing"
        Rename "${PATH}.removing" "${PATH}"
    ${EndIf}
!macroend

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

; One run at a time, installer or uninstaller, 32 or 64 bits: the lock is held
; until the process ends (Windows releases it then, however it ends). Taken
; before anything is read, so nothing a run reads can change under it.
Function ${un}OneAtATime
    System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Global\VarnoltSetup") p .R0'
    ${Do}
        StrCpy $R1 -1
        ${If} $R0 P<> 0
            System::Call 'kernel32::WaitForSingleObject(p R0, i 0) i .R1'
        ${EndIf}
        ; WAIT_OBJECT_0, or WAIT_ABANDONED from a run that was killed
        ${If} $R1 = 0
        ${OrIf} $R1 = 0x80
            Return
        ${EndIf}
        MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(AnotherSetup)" /SD IDCANCEL IDRETRY retry
        SetErrorLevel 2
        Abort
retry:
        ${If} $R0 P= 0
            System::Call 'kernel32::CreateMutexW(p 0, i 0, w "Global\VarnoltSetup") p .R0'
        ${EndIf}
    ${Loop}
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

; $R0 without its last name.
Function ${un}Parent
    Push $R1
    Push $R2
    StrLen $R1 $R0
    ${Do}
        IntOp $R1 $R1 - 1
        ${IfThen} $R1 <= 0 ${|} ${ExitDo} ${|}
        StrCpy $R2 $R0 1 $R1
        ${IfThen} $R2 == "\" ${|} ${ExitDo} ${|}
    ${Loop}
    ${IfThen} $R1 < 0 ${|} StrCpy $R1 0 ${|}
    StrCpy $R0 $R0 $R1
    Pop $R2
    Pop $R1
FunctionEnd

; The folder in $R0 as the system spells it: the full path by Windows' own
; rule (slashes, . and .., trailing dots and spaces), in long names as far as
; it exists (a folder Varnolt yet to be made inside C:\PROGRA~1 is in
; C:\Program Files), without a trailing backslash (but a drive root's). $R0 becomes ""
; for what is not the full path of a folder on a drive that is there or on a
; share (\\server\share), or does not fit NSIS's strings whole.
Function ${un}FullPath
    Push $R1
    Push $R2
    Push $R3
    Push $R4
    StrCpy $R1 $R0 2
    StrCpy $R2 $R0 1 2
    ${If} $R1 == "\\"
    ${OrIf} $R1 == "//"
    ${OrIf} $R1 == "\/"
    ${OrIf} $R1 == "/\"
        ; \\?\ and \\.\ name devices and paths no rule applies to.
        ${If} $R2 == "?"
        ${OrIf} $R2 == "."
        ${OrIf} $R2 == ""
            StrCpy $R0 ""
        ${EndIf}
    ${Else}
        StrCpy $R1 $R0 1 1
        ${If} $R2 == "/"
            StrCpy $R2 "\"
        ${EndIf}
        ${If} "$R1$R2" != ":\"
            StrCpy $R0 ""
        ${Else}
            StrCpy $R1 $R0 1
            ${IfNot} ${FileExists} "$R1:\*.*"
                StrCpy $R0 ""
            ${EndIf}
        ${EndIf}
    ${EndIf}
    ; A character no name on Windows may hold, the control characters among
    ; them: NSIS would drop it from $INSTDIR and install into another folder
    ; (C:\a*b into C:\ab).
    StrCpy $R3 '*?"<>|:'
    StrCpy $R1 1
    ${DoWhile} $R1 < 32
        IntFmt $R2 "%c" $R1
        StrCpy $R3 "$R3$R2"
        IntOp $R1 $R1 + 1
    ${Loop}
    ; After the drive's colon, or the two backslashes of a share.
    StrCpy $R1 $R0 "" 2
    StrLen $R2 $R1
    System::Call 'shlwapi::StrCSpnW(w R1, w R3) i .R1'
    ${If} $R1 < $R2
        StrCpy $R0 ""
    ${EndIf}
    ${If} $R0 != ""
        ; The length without the terminating zero, or the size needed with it.
        System::Call 'kernel32::GetFullPathNameW(w R0, i ${NSIS_MAX_STRLEN}, w .R1, p 0) i .R2'
        ${If} $R2 = 0
        ${OrIf} $R2 >= ${NSIS_MAX_STRLEN}
            StrCpy $R0 ""
        ${Else}
            StrCpy $R0 $R1
            Call ${un}TrimFolder
            System::Call 'kernel32::GetLongPathNameW(w R0, w .R1, i ${NSIS_MAX_STRLEN}) i .R2'
            ${If} $R2 > 0
            ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
                StrCpy $R0 $R1
            ${Else}
                ; Not there (yet): the long name of the nearest folder above
                ; it that is there, and the rest as written, so that no
                ; short name (C:\PROGRA~1\New\Sub) is compared or measured.
                StrCpy $R3 ""
                ${Do}
                    StrCpy $R4 $R0
                    Call ${un}Parent
                    StrLen $R2 $R0
                    StrCpy $R4 $R4 "" $R2
                    StrCpy $R3 "$R4$R3"
                    ; (A drive root's parent, C:, names no folder of its own.)
                    ${If} $R2 <= 2
                        StrCpy $R2 0
                        ${ExitDo}
                    ${EndIf}
                    System::Call 'kernel32::GetLongPathNameW(w R0, w .R1, i ${NSIS_MAX_STRLEN}) i .R2'
                    ${If} $R2 > 0
                    ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
                        ${ExitDo}
                    ${EndIf}
                ${Loop}
                StrCpy $R0 "$R0$R3"
                ${If} $R2 > 0
                ${AndIf} $R2 < ${NSIS_MAX_STRLEN}
                    StrCpy $R0 "$R1$R3"
                ${EndIf}
            ${EndIf}
            Call ${un}TrimFolder
        ${EndIf}
    ${EndIf}
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
FunctionEnd

; Sets $R2 to 1 when $R0 and $R1 name one folder, else to "".
Function ${un}SameFolder
    Push $R0
    Call ${un}FullPath
    StrCpy $R2 $R0
    StrCpy $R0 $R1
    Call ${un}FullPath
    ${If} $R0 == $R2 ; as Windows compares names: without regard to case
    ${AndIf} $R0 != ""
        StrCpy $R2 1
    ${Else}
        StrCpy $R2 ""
    ${EndIf}
    Pop $R0
FunctionEnd

; Moves the file $R0 aside to $R0.removing and holds it there, open to read
; and write it and shared for nothing but a rename (the one that puts it
; back): $R1 is the handle, or "" when there was no such file. The rename needs
; what a delete needs; the hold fails while anyone has the file open to read
; or write it, in any sharing mode, and while a program runs from it (a
; running program's file cannot be opened for writing, Windows and Wine
; alike); then the file is put back and $R9 names it.
Function ${un}MoveAside
    StrCpy $R1 ""
    System::Call 'kernel32::GetFileAttributesW(w R0) i .R2 ?e'
    Pop $R3
    ${If} $R2 = -1
        ${If} $R3 <> 2 ; ERROR_FILE_NOT_FOUND
        ${AndIf} $R3 <> 3 ; ERROR_PATH_NOT_FOUND
            StrCpy $R9 $R0
        ${EndIf}
        Return
    ${EndIf}
    ; The rename never replaces: a NAME.removing already there beside its
    ; NAME (someone else's, or left by a run cut off in the moment after its
    ; registration) is not known to be ours, so it stands in the way, named,
    ; and is never deleted.
    System::Call 'kernel32::MoveFileW(w R0, w "$R0.removing") i .R2 ?e'
    Pop $R3
    ${If} $R2 = 0
        StrCpy $R9 $R0
        ; ERROR_FILE_EXISTS, ERROR_ALREADY_EXISTS
        ${If} $R3 = 80
        ${OrIf} $R3 = 183
            StrCpy $R9 "$R0.removing"
        ${EndIf}
        Return
    ${EndIf}
    ; DELETE | GENERIC_READ | GENERIC_WRITE, FILE_SHARE_DELETE, OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w "$R0.removing", i 0xC0010000, i 4, p 0, i 3, i 0x80, p 0) p .R1'
    ${If} $R1 P= -1
        StrCpy $R1 ""
        Call ${un}PutBackFile
        StrCpy $R9 $R0
    ${EndIf}
FunctionEnd

; The folder of the installation registered, in $R0, or "" when none is. A
; registration names a folder of ours only when it is whole as Setup writes
; it: every value that names the folder names the same one. A folder named in
; one value alone (an edited InstallLocation or UninstallString) may be
; someone else's, and then none is ours: what is in the way stays there.
Function ${un}Ours
    Push $R1
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ${If} $R0 != ""
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "DisplayName"
        ${IfThen} $R1 S!= "Varnolt" ${|} StrCpy $R0 "" ${|}
        ; (The folder's own spelling in each, whatever its case.)
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "UninstallString"
        ${IfThen} $R1 != '"$R0\uninstall.exe"' ${|} StrCpy $R0 "" ${|}
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "QuietUninstallString"
        ${IfThen} $R1 != '"$R0\uninstall.exe" /S' ${|} StrCpy $R0 "" ${|}
        ReadRegStr $R1 HKLM "${UNINSTALL_KEY}" "DisplayIcon"
        ${IfThen} $R1 != "$R0\Varnolt.exe,0" ${|} StrCpy $R0 "" ${|}
    ${EndIf}
    Pop $R1
FunctionEnd

; What a run ended by force moved aside, put back (see PutBackCutOff above).
Function ${un}PutBackCutOff
    Call ${un}Ours
    ${If} $R0 != ""
        !insertmacro PutBackCutOff "$R0\Varnolt.exe"
        !insertmacro PutBackCutOff "$R0\LICENSE"
        !insertmacro PutBackCutOff "$R0\uninstall.exe"
        !insertmacro PutBackCutOff "$SMPROGRAMS\Varnolt.lnk"
    ${EndIf}
FunctionEnd

; Puts the file $R0 moved aside, held in $R1, back where it was, and lets it
; go. The name can still be taken for a moment by the file that replaced it
; (see RenameUndone), so the rename is tried for up to 10 s; when it still
; fails, $NotPutBack names the file, which is left moved aside.
Function ${un}PutBackFile
    Push $R2
    StrCpy $R2 0
    ${Do}
        ClearErrors
        Rename "$R0.removing" "$R0"
        ${IfNotThen} ${Errors} ${|} ${ExitDo} ${|}
        IntOp $R2 $R2 + 1
        ${If} $R2 >= 100
            StrCpy $NotPutBack "$R0"
            ${ExitDo}
        ${EndIf}
        Sleep 100
    ${Loop}
    System::Call 'kernel32::CloseHandle(p R1)'
    Pop $R2
FunctionEnd

; Called with $R9 naming what could not be changed, every step undone: says
; so, returns on Retry, and on Cancel ends with exit code 2, which is also what
; a silent run does. A file that could not be put back is not "nothing
; changed": that is said instead, with exit code 3, and no Retry (the next run
; puts it back first, see PutBackCutOff).
Function ${un}RetryOrStop
    ${If} $NotPutBack != ""
        MessageBox MB_ICONSTOP "$(NotPutBack)" /SD IDOK
        SetErrorLevel 3
        Abort
    ${EndIf}
    MessageBox MB_RETRYCANCEL|MB_ICONEXCLAMATION "$(InUse)" /SD IDCANCEL IDRETRY retry
    SetErrorLevel 2
    Abort
retry:
FunctionEnd
!macroend

!insertmacro SharedFunctions ""
!insertmacro SharedFunctions "un."

; Moves PATH aside into HELD (see MoveAside), unless a step before failed.
!macro Aside UN HELD PATH
    ${If} $R9 == ""
        StrCpy $R0 "${PATH}"
        Call ${UN}MoveAside
        StrCpy ${HELD} $R1
    ${EndIf}
!macroend

; Puts the file PATH moved aside into HELD back where it was, still held, so
; that no one has it between (see PutBackFile).
!macro PutBack UN HELD PATH
    ${If} ${HELD} != ""
        StrCpy $R0 "${PATH}"
        StrCpy $R1 ${HELD}
        Call ${UN}PutBackFile
        StrCpy ${HELD} ""
    ${EndIf}
!macroend

; Deletes the file held in HELD (moved aside from PATH, or one this run
; wrote, PATH ""), through the handle that holds it, so that no one opens it
; between.
!macro Discard HELD PATH
    ${If} ${HELD} != ""
        ; FileDispositionInfo: delete when the last handle closes.
        System::Call 'kernel32::SetFileInformationByHandle(p ${HELD}, i 4, *i 1, i 1) i .R2'
        System::Call 'kernel32::CloseHandle(p ${HELD})'
        StrCpy ${HELD} ""
        !if "${PATH}" != ""
            ${If} $R2 = 0
                Delete /REBOOTOK "${PATH}.removing"
            ${EndIf}
        !endif
    ${EndIf}
!macroend

; Writes the file $R0 (a copy in $PLUGINSDIR) as $R1, which no one else can
; open while the run lasts: made new, never over a file that is there, held
; with no sharing at all from its first moment, and marked to be deleted when
; that handle closes. Undone, or ended by force, the run takes it with it;
; only Keep makes it stay. $R2 is the handle, or "" when $R1 could not be
; made; $R9 names $R1 when it could not be made or written whole (the disk
; full, no permission, a name that someone took).
Function PlaceNew
    ; GENERIC_WRITE | DELETE, no sharing, CREATE_NEW
    System::Call 'kernel32::CreateFileW(w R1, i 0x40010000, i 0, p 0, i 1, i 0x80, p 0) p .R2'
    ${If} $R2 P= -1
        StrCpy $R2 ""
        StrCpy $R9 $R1
        Return
    ${EndIf}
    ; FileDispositionInfo: deleted when the handle closes, until kept.
    System::Call 'kernel32::SetFileInformationByHandle(p R2, i 4, *i 1, i 1) i .R3'
    ${If} $R3 = 0
        ; Not to be left behind: gone now, while no one else can have it.
        System::Call 'kernel32::CloseHandle(p R2)'
        StrCpy $R2 ""
        Delete $R1
        StrCpy $R9 $R1
        Return
    ${EndIf}
    ; GENERIC_READ, shared for reading, OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w R0, i 0x80000000, i 1, p 0, i 3, i 0x80, p 0) p .R3'
    ${If} $R3 P= -1
        StrCpy $R9 $R1
        Return
    ${EndIf}
    System::Alloc 65536
    Pop $R4
    ${Do}
        System::Call 'kernel32::ReadFile(p R3, p R4, i 65536, *i .R5, p 0) i .R6'
        ${If} $R6 = 0
            StrCpy $R9 $R1
            ${ExitDo}
        ${EndIf}
        ${IfThen} $R5 = 0 ${|} ${ExitDo} ${|}
        System::Call 'kernel32::WriteFile(p R2, p R4, i R5, *i .R7, p 0) i .R6'
        ${If} $R6 = 0
        ${OrIf} $R7 <> $R5
            StrCpy $R9 $R1
            ${ExitDo}
        ${EndIf}
    ${Loop}
    System::Free $R4
    System::Call 'kernel32::CloseHandle(p R3)'
FunctionEnd

; Writes SOURCE as PATH (see PlaceNew) into HELD, unless a step before failed.
!macro PlaceNew HELD SOURCE PATH
    ${If} $R9 == ""
        StrCpy $R0 "${SOURCE}"
        StrCpy $R1 "${PATH}"
        Call PlaceNew
        StrCpy ${HELD} $R2
    ${EndIf}
!macroend

; The file written into HELD is to stay, unless a step before failed: no
; longer marked to be deleted, and still held until the run's end.
!macro Keep HELD PATH
    ${If} $R9 == ""
        System::Call 'kernel32::SetFileInformationByHandle(p ${HELD}, i 4, *i 0, i 1) i .R2'
        ${IfThen} $R2 = 0 ${|} StrCpy $R9 "${PATH}" ${|}
    ${EndIf}
!macroend

; FILE_RENAME_INFORMATION: where its name's length and the name lie, and its
; size without the name.
!if "${ARCH}" == "win64"
    !define RENAME_LENGTH_AT 16
    !define RENAME_NAME_AT 20
!else
    !define RENAME_LENGTH_AT 8
    !define RENAME_NAME_AT 12
!endif

; Renames the file this run wrote as $R0, held in $R1, to $R0.undone through
; that handle, so that its name is free at once for the file it replaced. A
; file to be deleted keeps its name until the last handle goes, and another
; program can hold one without any sharing (opened for its attributes alone,
; as a scanner may); the name would then stay taken, and the file moved aside
; could not go back. Where the rename cannot be made (a file of that name is
; there), the file keeps its name, and PutBack waits for it. $R0 is kept.
Function RenameUndone
    Push $R0
    StrCpy $R2 "$R0.undone"
    ; The name as the system's own calls take it.
    StrCpy $R3 $R2 2
    ${If} $R3 == "\\"
        StrCpy $R2 $R2 "" 2
        StrCpy $R2 "\??\UNC\$R2"
    ${Else}
        StrCpy $R2 "\??\$R2"
    ${EndIf}
    StrLen $R3 $R2
    IntOp $R3 $R3 * 2
    IntOp $R4 $R3 + ${RENAME_NAME_AT}
    IntOp $R4 $R4 + 2
    ; Zeroed: replace nothing, no folder the name is relative to.
    System::Alloc $R4
    Pop $R5
    IntPtrOp $R6 $R5 + ${RENAME_LENGTH_AT}
    System::Call '*$R6(i R3)'
    IntPtrOp $R6 $R5 + ${RENAME_NAME_AT}
    System::Call 'kernel32::lstrcpyW(p R6, w R2)'
    ; IO_STATUS_BLOCK; FileRenameInformation
    System::Alloc 16
    Pop $R7
    System::Call 'ntdll::NtSetInformationFile(p R1, p R7, p R5, i R4, i 10) i .R8'
    System::Free $R7
    System::Free $R5
    Pop $R0
FunctionEnd

; Deletes the file this run wrote as PATH, held in HELD, when it is let go,
; its name free first (see RenameUndone).
!macro DiscardNew HELD PATH
    ${If} ${HELD} != ""
        StrCpy $R0 "${PATH}"
        StrCpy $R1 ${HELD}
        Call RenameUndone
        !insertmacro Discard ${HELD} ""
    ${EndIf}
!macroend

; Lets the file kept in HELD go, for everyone to use.
!macro Release HELD
    System::Call 'kernel32::CloseHandle(p ${HELD})'
    StrCpy ${HELD} ""
!macroend

; The files go into a folder Varnolt of their own: a folder the person picks
; (or /D= names), a drive root too, is its parent, unless it is called Varnolt
; already. $Chosen in any spelling gives $INSTDIR, that folder in the system's;
; $0 is a message when the folder cannot be used, else "".
Function OwnFolder
    StrCpy $0 ""
    StrCpy $R0 "$Chosen"
    Call FullPath
    ${If} $R0 == ""
        Goto unusable
    ${EndIf}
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
    StrLen $R1 $INSTDIR
    ${If} $R1 <= ${MAX_FOLDER}
        Return
    ${EndIf}
unusable:
    StrCpy $0 "$(CannotUseFolder)"
FunctionEnd

; Sets $0 to a message when the folder holds a file named like one of ours that
; this installer did not put there (the folder is not the installation
; registered, see Ours), else to "".
Function CheckFolder
    StrCpy $0 ""
    ${If} ${FileExists} "$INSTDIR"
    ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $0 "$(FolderIsAFile)"
        Return
    ${EndIf}
    Call Ours
    ${If} $R0 != ""
        StrCpy $R1 "$INSTDIR"
        Call SameFolder
        ${IfThen} $R2 == 1 ${|} Return ${|}
    ${EndIf}
    ${If} ${FileExists} "$INSTDIR\Varnolt.exe"
    ${OrIf} ${FileExists} "$INSTDIR\LICENSE"
    ${OrIf} ${FileExists} "$INSTDIR\uninstall.exe"
        StrCpy $0 "$(FilesNotOurs)"
    ${EndIf}
FunctionEnd

; Ends Setup, nothing changed, with the message $0.
Function Unusable
    MessageBox MB_ICONSTOP "$0" /SD IDOK
    SetErrorLevel 2
    Abort
FunctionEnd

; $INSTDIR is the folder /D= names, as written, else the registered
; installation's folder (InstallDirRegKey would read the 32-bit installer's own
; registry view), else Program Files.
Function RegisteredUnlessNamed
    ; A command line NSIS's strings cannot hold whole is not read in part.
    System::Call 'kernel32::GetCommandLineW() p .R0'
    System::Call 'kernel32::lstrlenW(p R0) i .R1'
    ${If} $R1 >= ${NSIS_MAX_STRLEN}
        StrCpy $0 "$(CommandLineTooLong)"
        Call Unusable
    ${EndIf}
    ; NSIS takes /D= from its command line, after a space, as it is written.
    System::Call 'kernel32::GetCommandLineW() w .R0'
    StrLen $R1 $R0
    StrCpy $R2 0
    ${DoWhile} $R2 < $R1
        StrCpy $R3 $R0 4 $R2
        ; Quoted whole, as some shells quote an argument with a space, /D=
        ; is not seen by NSIS at all.
        ${If} $R3 S== '"/D='
            IntOp $R2 $R2 + 4
            StrCpy $R0 $R0 "" $R2
            StrCpy $0 "$(QuotedFolder)"
            Call Unusable
        ${EndIf}
        ${If} $R3 S== " /D="
            ; As written, whatever NSIS made of it: a folder NSIS deems
            ; invalid (C:/Tools among them, which Windows reads as C:\Tools) it
            ; replaces with Program Files. The one spelling, and the one
            ; verdict on what cannot be used, are made from this once, in
            ; OwnFolder.
            IntOp $R2 $R2 + 4
            StrCpy $Chosen $R0 "" $R2
            Return
        ${EndIf}
        IntOp $R2 $R2 + 1
    ${Loop}
    StrCpy $Chosen "$INSTDIR"
    Call Ours
    Call FullPath
    ${If} $R0 != ""
        StrCpy $Chosen $R0
    ${EndIf}
FunctionEnd

Function .onInit
    Call OneAtATime
    SetShellVarContext all
    Call OneRegistryView
    Call PutBackCutOff
    Call RegisteredUnlessNamed
    Call OwnFolder
    ${If} $0 == ""
    ${AndIf} ${Silent}
        Call CheckFolder
    ${EndIf}
    ${If} $0 != ""
        Call Unusable
    ${EndIf}
    Call MakeNewFiles
FunctionEnd

Function DirectoryLeave
    ; The folder as the person typed it, before NSIS drops what it deems
    ; invalid in a name (a slash, for one).
    System::Call 'user32::GetWindowTextLengthW(p $mui.DirectoryPage.Directory) i .R1'
    System::Call 'user32::GetWindowTextW(p $mui.DirectoryPage.Directory, w .R0, i ${NSIS_MAX_STRLEN})'
    StrCpy $Chosen $R0
    ${If} $R1 >= ${NSIS_MAX_STRLEN}
        StrCpy $Chosen ""
    ${EndIf}
    Call OwnFolder
    ${If} $0 == ""
        ; The box shows the folder Varnolt goes into; leaving the page reads
        ; $INSTDIR back from it, so without this a typed C:\Tools would stay.
        SendMessage $mui.DirectoryPage.Directory ${WM_SETTEXT} 0 "STR:$INSTDIR"
        Call CheckFolder
    ${EndIf}
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0"
        Abort ; stays on the page
    ${EndIf}
FunctionEnd


!macro SaveString NAME
    ClearErrors
    ReadRegStr $Saved${NAME} HKLM "${UNINSTALL_KEY}" "${NAME}"
    StrCpy $Had${NAME} ""
    ${IfNot} ${Errors}
        StrCpy $Had${NAME} 1
        StrCpy $HadAny 1
    ${EndIf}
!macroend
!macro SaveDword NAME
    ClearErrors
    ReadRegDWORD $Saved${NAME} HKLM "${UNINSTALL_KEY}" "${NAME}"
    StrCpy $Had${NAME} ""
    ${IfNot} ${Errors}
        StrCpy $Had${NAME} 1
        StrCpy $HadAny 1
    ${EndIf}
!macroend
!macro Restore KIND NAME
    ${If} $Had${NAME} == 1
        WriteReg${KIND} HKLM "${UNINSTALL_KEY}" "${NAME}" $Saved${NAME}
    ${Else}
        DeleteRegValue HKLM "${UNINSTALL_KEY}" "${NAME}"
    ${EndIf}
!macroend

; Every step of an install so far undone, last first: the registration and the
; link as they were, the new files gone, the files moved aside back in place,
; the folders it made removed.
Function Undo
    ${If} $WroteRegistration == 1
        !insertmacro Restore Str DisplayName
        !insertmacro Restore Str DisplayVersion
        !insertmacro Restore Str Publisher
        !insertmacro Restore Str DisplayIcon
        !insertmacro Restore Str InstallLocation
        !insertmacro Restore Str UninstallString
        !insertmacro Restore Str QuietUninstallString
        !insertmacro Restore DWORD NoModify
        !insertmacro Restore DWORD NoRepair
        !insertmacro Restore DWORD EstimatedSize
        ${If} $HadAny != 1 ; gone again, as it was
            DeleteRegKey HKLM "${UNINSTALL_KEY}"
        ${EndIf}
        StrCpy $WroteRegistration ""
    ${EndIf}
    !insertmacro DiscardNew $NewLink "$SMPROGRAMS\Varnolt.lnk"
    !insertmacro PutBack "" $HeldLink "$SMPROGRAMS\Varnolt.lnk"
    !insertmacro DiscardNew $NewUninstaller "$INSTDIR\uninstall.exe"
    !insertmacro DiscardNew $NewLicence "$INSTDIR\LICENSE"
    !insertmacro DiscardNew $NewExe "$INSTDIR\Varnolt.exe"
    !insertmacro PutBack "" $OldUninstaller "$OldDir\uninstall.exe"
    !insertmacro PutBack "" $OldLicence "$OldDir\LICENSE"
    !insertmacro PutBack "" $OldExe "$OldDir\Varnolt.exe"
    !insertmacro PutBack "" $HeldUninstaller "$INSTDIR\uninstall.exe"
    !insertmacro PutBack "" $HeldLicence "$INSTDIR\LICENSE"
    !insertmacro PutBack "" $HeldExe "$INSTDIR\Varnolt.exe"
    ${If} $MadeTop != ""
        ; The working folder must not keep one of them.
        SetOutPath "$TEMP"
        StrCpy $R0 "$INSTDIR"
        ${Do}
            RMDir "$R0"
            ${IfThen} $R0 == $MadeTop ${|} ${ExitDo} ${|}
            Call Parent
            ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
        ${Loop}
        StrCpy $MadeTop ""
    ${EndIf}
FunctionEnd

; One install, all or nothing: $R9 is "" once Varnolt stands in $INSTDIR, and
; the earlier installation (in $OldDir, when that is another folder) is gone;
; else it names what failed, and every step is undone.
Function Install
    StrCpy $R9 ""
    StrCpy $MadeTop ""
    ${IfNot} ${FileExists} "$INSTDIR\*.*"
        StrCpy $R0 "$INSTDIR"
        ${Do}
            StrCpy $MadeTop $R0
            Call Parent
            ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
            ${IfThen} ${FileExists} "$R0\*.*" ${|} ${ExitDo} ${|}
        ${Loop}
        ClearErrors
        CreateDirectory "$INSTDIR"
        ${IfThen} ${Errors} ${|} StrCpy $R9 "$INSTDIR" ${|}
    ${EndIf}
    ${If} $InPlace == 1
        !insertmacro Aside "" $HeldExe "$INSTDIR\Varnolt.exe"
        !insertmacro Aside "" $HeldLicence "$INSTDIR\LICENSE"
        !insertmacro Aside "" $HeldUninstaller "$INSTDIR\uninstall.exe"
    ${EndIf}
    ${If} $OldDir != ""
        !insertmacro Aside "" $OldExe "$OldDir\Varnolt.exe"
        !insertmacro Aside "" $OldLicence "$OldDir\LICENSE"
        !insertmacro Aside "" $OldUninstaller "$OldDir\uninstall.exe"
    ${EndIf}

    ; Each name is free now, or taken by a file that is not ours (one that
    ; arrived after CheckFolder looked, or in a folder not registered), which
    ; then stands in the way of PlaceNew, untouched.
    !insertmacro PlaceNew $NewExe "$PLUGINSDIR\new\Varnolt.exe" "$INSTDIR\Varnolt.exe"
    !insertmacro PlaceNew $NewLicence "$PLUGINSDIR\new\LICENSE" "$INSTDIR\LICENSE"
    !insertmacro PlaceNew $NewUninstaller "$PLUGINSDIR\new\uninstall.exe" "$INSTDIR\uninstall.exe"
    ; The link is the installation registered's, if there is one.
    ${If} $InPlace == 1
    ${OrIf} $OldDir != ""
        !insertmacro Aside "" $HeldLink "$SMPROGRAMS\Varnolt.lnk"
    ${EndIf}
    ${If} $R9 == ""
        ; A link records the program it starts and its working folder (the
        ; output folder), not where it lies itself.
        SetOutPath "$INSTDIR"
        ClearErrors
        CreateShortcut "$PLUGINSDIR\new\Varnolt.lnk" "$INSTDIR\Varnolt.exe" "" "$INSTDIR\Varnolt.exe" 0 \
            SW_SHOWNORMAL "" "${DESCRIPTION}"
        ${IfThen} ${Errors} ${|} StrCpy $R9 "$SMPROGRAMS\Varnolt.lnk" ${|}
        SetOutPath "$TEMP"
    ${EndIf}
    !insertmacro PlaceNew $NewLink "$PLUGINSDIR\new\Varnolt.lnk" "$SMPROGRAMS\Varnolt.lnk"
    ; The registration last, once every file is in place.
    ${If} $R9 == ""
        StrCpy $HadAny ""
        !insertmacro SaveString DisplayName
        !insertmacro SaveString DisplayVersion
        !insertmacro SaveString Publisher
        !insertmacro SaveString DisplayIcon
        !insertmacro SaveString InstallLocation
        !insertmacro SaveString UninstallString
        !insertmacro SaveString QuietUninstallString
        !insertmacro SaveDword NoModify
        !insertmacro SaveDword NoRepair
        !insertmacro SaveDword EstimatedSize
        StrCpy $WroteRegistration 1
        ClearErrors
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Varnolt"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\Varnolt.exe,0"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
        WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
        WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
        WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" $SizeKB
        ${IfThen} ${Errors} ${|} StrCpy $R9 "$(TheEntry)" ${|}
    ${EndIf}
    ; Every new file in place and registered: they stay, still held by this
    ; run alone. (Ended by force before this, the run leaves none of them.)
    !insertmacro Keep $NewExe "$INSTDIR\Varnolt.exe"
    !insertmacro Keep $NewLicence "$INSTDIR\LICENSE"
    !insertmacro Keep $NewUninstaller "$INSTDIR\uninstall.exe"
    !insertmacro Keep $NewLink "$SMPROGRAMS\Varnolt.lnk"

    ${If} $R9 != ""
        Call Undo
        Return
    ${EndIf}
    ; Committed: the new files go to everyone, what was moved aside goes, and
    ; the earlier folder with it when nothing else is left in it.
    !insertmacro Release $NewExe
    !insertmacro Release $NewLicence
    !insertmacro Release $NewUninstaller
    !insertmacro Release $NewLink
    !insertmacro Discard $HeldExe "$INSTDIR\Varnolt.exe"
    !insertmacro Discard $HeldLicence "$INSTDIR\LICENSE"
    !insertmacro Discard $HeldUninstaller "$INSTDIR\uninstall.exe"
    !insertmacro Discard $OldExe "$OldDir\Varnolt.exe"
    !insertmacro Discard $OldLicence "$OldDir\LICENSE"
    !insertmacro Discard $OldUninstaller "$OldDir\uninstall.exe"
    !insertmacro Discard $HeldLink "$SMPROGRAMS\Varnolt.lnk"
    ${IfThen} $OldDir != "" ${|} RMDir "$OldDir" ${|}
    StrCpy $WroteRegistration ""
FunctionEnd

Section "Varnolt" SecVarnolt
    ; Under the lock, the folder rule and the registration once more, as they
    ; are now.
    Call CheckFolder
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}

    ; The installation registered is updated in place, or goes with this
    ; one's arrival when it is in another folder. Only files of the
    ; installation registered are ours to move aside: in any other folder
    ; (one this run makes among them) a name already taken, whenever its file
    ; arrived, stands in the way.
    StrCpy $OldDir ""
    StrCpy $InPlace ""
    Call Ours
    ${If} $R0 != ""
        StrCpy $R1 "$INSTDIR"
        Call SameFolder
        ${If} $R2 == 1
            StrCpy $InPlace 1
        ${Else}
            Call FullPath
            StrCpy $OldDir $R0
        ${EndIf}
    ${EndIf}

    ${Do}
        Call Install
        ${IfThen} $R9 == "" ${|} ${ExitDo} ${|}
        Call RetryOrStop
    ${Loop}
SectionEnd

; Adds the size in bytes of FILE to $SizeKB.
!macro AddFileSize FILE
    FileOpen $1 "${FILE}" r
    FileSeek $1 0 END $2
    FileClose $1
    IntOp $SizeKB $SizeKB + $2
!macroend

; What an install writes, made once in a folder of the run's own, from which
; PlaceNew copies each into its place, and their size: NSIS counts no file it
; does not write itself, so the folder page's "Space required" and its check
; of the free space are given it here, and Apps & features the same.
Function MakeNewFiles
    InitPluginsDir
    ClearErrors
    CreateDirectory "$PLUGINSDIR\new"
    SetOutPath "$PLUGINSDIR\new"
    File "/oname=Varnolt.exe" "${EXE}"
    File "/oname=LICENSE" "${LICENSE_FILE}"
    WriteUninstaller "$PLUGINSDIR\new\uninstall.exe"
    SetOutPath "$TEMP"
    ${If} ${Errors}
        MessageBox MB_ICONSTOP "$(CannotPrepare)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    ; In KB, rounded up; the link, some hundred bytes, is made later, for
    ; the folder it names, and is not counted.
    StrCpy $SizeKB 0
    !insertmacro AddFileSize "$PLUGINSDIR\new\Varnolt.exe"
    !insertmacro AddFileSize "$PLUGINSDIR\new\LICENSE"
    !insertmacro AddFileSize "$PLUGINSDIR\new\uninstall.exe"
    IntOp $SizeKB $SizeKB + 1023
    IntOp $SizeKB $SizeKB / 1024
    SectionSetSize ${SecVarnolt} $SizeKB
FunctionEnd

; An uninstaller removes only the installation it belongs to: the one
; registered in its own folder ($INSTDIR: where uninstall.exe is, or what _?=
; names). A copy anywhere else removes nothing. $0 is the message when the
; registration does not name $INSTDIR, else "".
Function un.Registered
    StrCpy $0 ""
    Call un.Ours
    ${If} $R0 == ""
        StrCpy $0 "$(NoneRegistered)"
        Return
    ${EndIf}
    StrCpy $R1 "$INSTDIR"
    Call un.SameFolder
    ${If} $R2 != 1
        StrCpy $0 "$(RegisteredElsewhere)"
    ${EndIf}
FunctionEnd

; NSIS starts an uninstaller's work in a copy of it (the one given _?=), so
; the copy is what takes the lock.
Function un.onInit
    Call un.OneAtATime
    SetShellVarContext all
    Call un.OneRegistryView
    Call un.PutBackCutOff
    Call un.Registered
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
FunctionEnd

!macro UnAside HELD PATH
    !insertmacro Aside "un." ${HELD} "${PATH}"
!macroend

; One uninstall, all or nothing: $R9 is "" once the files, the link and the
; registration are gone; else it names what could not go, and nothing has.
Function un.Remove
    StrCpy $R9 ""
    ; Run in place (_?=), an uninstaller cannot remove its own file: NSIS
    ; leaves that to whoever started it so. Run as usual it works from a copy,
    ; and the starter it came from may still be ending for a moment.
    StrCpy $R0 "$EXEDIR"
    StrCpy $R1 "$INSTDIR"
    Call un.SameFolder
    ${If} $R2 != 1
        StrCpy $1 0
        ${Do}
            StrCpy $R9 ""
            !insertmacro UnAside $HeldUninstaller "$INSTDIR\uninstall.exe"
            ${If} $R9 == ""
            ${OrIf} $1 >= 50
                ${ExitDo}
            ${EndIf}
            IntOp $1 $1 + 1
            Sleep 100
        ${Loop}
    ${EndIf}
    !insertmacro UnAside $HeldExe "$INSTDIR\Varnolt.exe"
    !insertmacro UnAside $HeldLicence "$INSTDIR\LICENSE"
    !insertmacro UnAside $HeldLink "$SMPROGRAMS\Varnolt.lnk"
    ${If} $R9 == ""
        ClearErrors
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
        ${IfThen} ${Errors} ${|} StrCpy $R9 "$(TheEntry)" ${|}
    ${EndIf}
    ${If} $R9 != ""
        !insertmacro PutBack "un." $HeldLink "$SMPROGRAMS\Varnolt.lnk"
        !insertmacro PutBack "un." $HeldLicence "$INSTDIR\LICENSE"
        !insertmacro PutBack "un." $HeldExe "$INSTDIR\Varnolt.exe"
        !insertmacro PutBack "un." $HeldUninstaller "$INSTDIR\uninstall.exe"
        Return
    ${EndIf}
    !insertmacro Discard $HeldLink "$SMPROGRAMS\Varnolt.lnk"
    !insertmacro Discard $HeldLicence "$INSTDIR\LICENSE"
    !insertmacro Discard $HeldExe "$INSTDIR\Varnolt.exe"
    !insertmacro Discard $HeldUninstaller "$INSTDIR\uninstall.exe"
    SetOutPath "$TEMP"
    RMDir "$INSTDIR"
FunctionEnd

; Removes what the installer wrote and nothing else, all or nothing: its three
; files and the Start-menu link moved aside, then the entry under Apps &
; features, and only then are they deleted, and the folder when it is empty.
Section "Uninstall"
    ; The registration once more, under the lock, at the moment of acting.
    Call un.Registered
    ${If} $0 != ""
        MessageBox MB_ICONSTOP "$0" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    ${Do}
        Call un.Remove
        ${IfThen} $R9 == "" ${|} ${ExitDo} ${|}
        Call un.RetryOrStop
    ${Loop}
SectionEnd

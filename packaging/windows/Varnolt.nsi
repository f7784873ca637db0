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
; moved aside deleted. Each step is written to a journal before it is taken;
; the next run reads what a run ended by force left, and undoes it (or
; finishes it, past its commit) before anything else. A failure says so and
; offers Retry and Cancel (silently: exit code 2); it never ends the person's
; program.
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
; Where a run keeps its journal (see JournalBegin), and its first line: in
; ProgramData, $APPDATA once the shell's folders are all users'.
!define JOURNAL_DIR "$APPDATA\Varnolt Setup"
!define JOURNAL "$APPDATA\Varnolt Setup\journal"
!define JOURNAL_HEADER "Varnolt journal 1"
; Where a run keeps a copy of the registration's key while it changes it.
!define SAVED_PARENT "Software\Varnolt Setup"
!define SAVED_KEY "Software\Varnolt Setup\Registration"
; HKEY_LOCAL_MACHINE as a handle (sign-extended on 64-bit Windows).
!define HKLM_HANDLE -2147483646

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
LangString CannotUndo ${LANG_ENGLISH} "Not everything could be put back as it was: $Failed \
    is held by another program, or stands in the way. Setup has noted what is left to do; the \
    next Setup or uninstaller does it before anything else. Please close that program, then \
    run Setup again."
LangString CannotUndo ${LANG_GERMAN} "Es ließ sich nicht alles wiederherstellen, wie es war: \
    $Failed ist von einem anderen Programm geöffnet oder steht im Weg. Setup hat sich gemerkt, \
    was noch zu tun ist; das nächste Setup oder Deinstallationsprogramm erledigt es vor allem \
    anderen. Bitte schließen Sie dieses Programm und starten Sie Setup dann erneut."
LangString CleanUpLeft ${LANG_ENGLISH} "The change is made, but $Failed, which it replaced \
    or removed, could not be deleted yet (another program has it open). The next Setup or \
    uninstaller deletes it before anything else."
LangString CleanUpLeft ${LANG_GERMAN} "Die Änderung ist gemacht, aber $Failed, das sie ersetzt \
    oder entfernt hat, ließ sich noch nicht löschen (ein anderes Programm hat es geöffnet). Das \
    nächste Setup oder Deinstallationsprogramm löscht es vor allem anderen."
LangString CannotRecover ${LANG_ENGLISH} "An earlier run of Varnolt's Setup or uninstaller was \
    cut off, and what it did cannot all be undone yet: $Failed is held by another program, or \
    stands in the way. Please close that program, then run Setup again; it finishes the undo \
    first."
LangString CannotRecover ${LANG_GERMAN} "Ein früherer Lauf von Varnolts Setup oder \
    Deinstallationsprogramm wurde abgebrochen, und was er tat, lässt sich noch nicht ganz \
    rückgängig machen: $Failed ist von einem anderen Programm geöffnet oder steht im Weg. \
    Bitte schließen Sie dieses Programm und starten Sie Setup dann erneut; es macht zuerst \
    den Rest rückgängig."
LangString JournalBad ${LANG_ENGLISH} "Setup cannot read the journal an earlier run left in \
    ${JOURNAL}, or it names files that are not Varnolt's. Setup changes nothing while it is \
    there: please look at it, and remove it once the earlier run's files are as they should be."
LangString JournalBad ${LANG_GERMAN} "Setup kann das Protokoll nicht lesen, das ein früherer \
    Lauf in ${JOURNAL} hinterlassen hat, oder es nennt Dateien, die nicht Varnolts sind. \
    Solange es da ist, ändert Setup nichts: Bitte sehen Sie es sich an und entfernen Sie es, \
    wenn die Dateien des früheren Laufs so sind, wie sie sein sollen."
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
; The journal (see JournalBegin): its handle while a run writes it, or "";
; the record to write; what reading it and acting on it keeps.
Var Journal
Var Record
Var Line
Var Field
Var Kind
Var Path
Var Sum
Var Committed
Var LastMade
Var DirFolder
Var Id
Var Top
Var Gone
; 1 when the journal a run left cannot be read or names what is not ours.
Var JournalBad
; What a step being undone or finished could not do, or "".
Var Failed
; The bytes of each file an install writes (see Checksum).
Var SumExe
Var SumLicence
Var SumUninstaller
; The files an install writes, each held from its making to the end of the
; run (see PlaceNew): the handle, or "".
Var NewExe
Var NewLicence
Var NewUninstaller
Var NewLink
; The size of the files an install writes, in KB (see MakeNewFiles).
Var SizeKB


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
    ; NAME is someone else's (what a run ended by force left, its journal
    ; has put back or deleted before this run began), so it stands in the
    ; way, named, and is never deleted.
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
; it: every value that names the folder names the same one, a folder Varnolt. A folder named in
; one value alone (an edited InstallLocation or UninstallString) may be
; someone else's, and then none is ours: what is in the way stays there.
Function ${un}Ours
    Push $R1
    ReadRegStr $R0 HKLM "${UNINSTALL_KEY}" "InstallLocation"
    ; Setup installs into a folder Varnolt and no other.
    StrCpy $R1 $R0 "" -8
    ${IfThen} $R1 != "\${FOLDER}" ${|} StrCpy $R0 "" ${|}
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

; The journal: before each step that changes the machine, a run writes what
; it is about to do as a record, and flushes it to the disk, so that the next
; run can tell, after a kill at any moment, what this one did and what is
; ours. UTF-16 text, a record a line, fields split by | (which no path or name
; of ours holds): the first line "Varnolt journal 1", then
;   dir|TOP|FOLDER        the folders from TOP down to FOLDER are to be made
;   aside|PATH|SUM        PATH, whose bytes are SUM, is to be moved aside
;   make|PATH             PATH is to be made new
;   made|PATH|SUM|ID      PATH was made new, the file ID (see FileId);
;                         written whole, its bytes are SUM
;   notmade|PATH          PATH was not made: a file of someone else's has it
;   mkdir|FOLDER          FOLDER, that one or one above it, is to be made
;   madedir|FOLDER|ID     FOLDER was made, the folder ID (see FileId)
;   regkey|HAD            the registration is to change: HAD 1 when its key
;                         was there, copied whole to SAVED_KEY first
;   gone|FOLDER           the folder goes once the run is over, if empty
;   commit                the run is whole: only clean-up is left
; SUM is SIZE:CRC32 of the file. The next run reads the journal under the
; lock, before anything else: without commit it undoes every step, last
; first; with it, it finishes the clean-up. Each of those steps is the same
; when repeated, so a run ended while it acts on a journal leaves it to the
; next. The journal goes once a run is over, so none is there between runs.

; The bytes of the file $Path as SIZE:CRC32 in $Sum, or "" when it cannot be
; read (not there, or held).
Function ${un}Checksum
    Push $0
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    StrCpy $Sum ""
    StrCpy $0 $Path
    ; GENERIC_READ, shared for reading, OPEN_EXISTING
    System::Call 'kernel32::CreateFileW(w r0, i 0x80000000, i 1, p 0, i 3, i 0x80, p 0) p .r1'
    ${If} $1 P<> -1
        System::Alloc 65536
        Pop $2
        StrCpy $3 0 ; the CRC so far
        StrCpy $5 0 ; the size so far
        ${Do}
            System::Call 'kernel32::ReadFile(p r1, p r2, i 65536, *i .r4, p 0) i .r0'
            ${If} $0 = 0
                StrCpy $5 -1
                ${ExitDo}
            ${EndIf}
            ${IfThen} $4 = 0 ${|} ${ExitDo} ${|}
            System::Call 'ntdll::RtlComputeCrc32(i r3, p r2, i r4) i .r3'
            IntOp $5 $5 + $4
        ${Loop}
        System::Free $2
        System::Call 'kernel32::CloseHandle(p r1)'
        ${If} $5 >= 0
            IntFmt $3 "%08X" $3
            StrCpy $Sum "$5:$3"
        ${EndIf}
    ${EndIf}
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Which file $Path is, in $Id: its volume and its number there, or "" when it
; cannot be opened (not there, or to be deleted). Opened for nothing but
; that, which no sharing refuses.
Function ${un}FileId
    Push $0
    Push $1
    Push $2
    Push $3
    StrCpy $Id ""
    StrCpy $0 $Path
    ; no access, shared for everything, OPEN_EXISTING, a folder too
    System::Call 'kernel32::CreateFileW(w r0, i 0, i 7, p 0, i 3, i 0x02000080, p 0) p .r1'
    ${If} $1 P<> -1
        ; BY_HANDLE_FILE_INFORMATION: the volume's serial number at 28, the
        ; file's index at 44 (high) and 48 (low).
        System::Alloc 52
        Pop $2
        System::Call 'kernel32::GetFileInformationByHandle(p r1, p r2) i .r0'
        ${If} $0 <> 0
            IntPtrOp $3 $2 + 28
            System::Call '*$3(i .r0)'
            IntFmt $Id "%08X" $0
            IntPtrOp $3 $2 + 44
            System::Call '*$3(i .r0, i .r3)'
            IntFmt $0 "%08X" $0
            IntFmt $3 "%08X" $3
            StrCpy $Id "$Id-$0$3"
        ${EndIf}
        System::Free $2
        System::Call 'kernel32::CloseHandle(p r1)'
    ${EndIf}
    Pop $3
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; A new journal for this run, its handle in $Journal; $R9 names it when it
; cannot be written.
Function ${un}JournalBegin
    CreateDirectory "${JOURNAL_DIR}"
    ClearErrors
    FileOpen $Journal "${JOURNAL}" w
    ${If} ${Errors}
        StrCpy $Journal ""
        StrCpy $R9 "${JOURNAL}"
        Return
    ${EndIf}
    StrCpy $Record "${JOURNAL_HEADER}"
    Call ${un}JournalWrite
FunctionEnd

; Writes $Record to the journal and flushes it to the disk, unless a step
; before failed; $R9 names the journal when it cannot.
Function ${un}JournalWrite
    ${If} $R9 == ""
        ClearErrors
        FileWriteUTF16LE $Journal "$Record$\r$\n"
        System::Call 'kernel32::FlushFileBuffers(p $Journal) i .s'
        Pop $Field
        ${If} ${Errors}
        ${OrIf} $Field = 0
            StrCpy $R9 "${JOURNAL}"
        ${EndIf}
    ${EndIf}
FunctionEnd

; A committed run's clean-up is over: the journal goes, or, when a file moved
; aside could not be deleted, stays for the next run to finish it, and the
; run says so, with exit code 3.
Function ${un}CleanUpDone
    ${If} $Failed == ""
        Call ${un}JournalEnd
    ${Else}
        Call ${un}JournalClose
        MessageBox MB_ICONEXCLAMATION "$(CleanUpLeft)" /SD IDOK
        SetErrorLevel 3
    ${EndIf}
FunctionEnd

; Lets the journal of this run go.
Function ${un}JournalClose
    ${If} $Journal != ""
        FileClose $Journal
        StrCpy $Journal ""
    ${EndIf}
FunctionEnd

; The run is over and whole: its copy of the registration and its journal go.
Function ${un}JournalEnd
    Call ${un}JournalClose
    DeleteRegKey HKLM "${SAVED_KEY}"
    DeleteRegKey /ifempty HKLM "${SAVED_PARENT}"
    Delete "${JOURNAL}"
    RMDir "${JOURNAL_DIR}"
FunctionEnd

; Before the run changes the registration: a copy of its whole key as it is
; (every value with its type, and anything else in it), written to the disk,
; then the record; the key's absence is recorded as such. Undone, the key is
; made that copy again (see Act). $R9 names the entry when it cannot be
; copied.
Function ${un}JournalRegistration
    ${If} $R9 == ""
        Push $0
        Push $1
        Push $2
        ; A copy a run cut off as it copied, before its record, is no one's.
        DeleteRegKey HKLM "${SAVED_KEY}"
        StrCpy $Kind ""
        ; HKEY_LOCAL_MACHINE, KEY_READ in the 64-bit view (as OneRegistryView)
        System::Call 'advapi32::RegOpenKeyExW(p ${HKLM_HANDLE}, w "${UNINSTALL_KEY}", i 0, i 0x20119, *p .r1) i .r0'
        ${If} $0 = 0
            StrCpy $Kind 1
            ; KEY_ALL_ACCESS in the 64-bit view
            System::Call 'advapi32::RegCreateKeyExW(p ${HKLM_HANDLE}, w "${SAVED_KEY}", i 0, p 0, i 0, i 0xF013F, p 0, *p .r2, p 0) i .r0'
            ${If} $0 = 0
                System::Call 'advapi32::RegCopyTreeW(p r1, p 0, p r2) i .r0'
                ${If} $0 = 0
                    System::Call 'advapi32::RegFlushKey(p r2) i .r0'
                ${EndIf}
                System::Call 'advapi32::RegCloseKey(p r2)'
            ${EndIf}
            System::Call 'advapi32::RegCloseKey(p r1)'
            ${IfThen} $0 <> 0 ${|} StrCpy $R9 "$(TheEntry)" ${|}
        ${EndIf}
        Pop $2
        Pop $1
        Pop $0
        StrCpy $Record "regkey|$Kind"
        Call ${un}JournalWrite
    ${EndIf}
FunctionEnd

; The registration as the copy in SAVED_KEY has it, and the copy gone; with
; no copy (put back already), as it is. $Failed names the entry when it
; cannot be.
Function ${un}RestoreRegistration
    Push $0
    Push $1
    Push $2
    System::Call 'advapi32::RegOpenKeyExW(p ${HKLM_HANDLE}, w "${SAVED_KEY}", i 0, i 0x20119, *p .r1) i .r0'
    ${If} $0 = 0
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
        System::Call 'advapi32::RegCreateKeyExW(p ${HKLM_HANDLE}, w "${UNINSTALL_KEY}", i 0, p 0, i 0, i 0xF013F, p 0, *p .r2, p 0) i .r0'
        ${If} $0 = 0
            System::Call 'advapi32::RegCopyTreeW(p r1, p 0, p r2) i .r0'
            ${If} $0 = 0
                System::Call 'advapi32::RegFlushKey(p r2) i .r0'
            ${EndIf}
            System::Call 'advapi32::RegCloseKey(p r2)'
        ${EndIf}
        System::Call 'advapi32::RegCloseKey(p r1)'
        ${If} $0 = 0
            DeleteRegKey HKLM "${SAVED_KEY}"
            DeleteRegKey /ifempty HKLM "${SAVED_PARENT}"
        ${Else}
            StrCpy $Failed "$(TheEntry)"
        ${EndIf}
    ${EndIf}
    Pop $2
    Pop $1
    Pop $0
FunctionEnd

; Removes the folder $R0 if nothing is in it but what this run is deleting.
; Something of the system's can hold a folder for a moment after a link to a
; program in it was made (Wine's shell does, some 2 s), and a file this run
; wrote and undid (NAME.undone, see RenameUndone) stays until whoever opened
; it lets go; so such a folder is tried for up to 10 s, and then $Failed names
; it. A folder with anything else in it is someone else's to keep, and stays.
Function ${un}RemoveEmptyFolder
    Push $R1
    Push $R2
    Push $R3
    Push $R4
    ; The working folder must not be it.
    SetOutPath "$TEMP"
    StrCpy $R1 0
    ${Do}
        ClearErrors
        RMDir $R0
        ${IfNotThen} ${Errors} ${|} ${ExitDo} ${|}
        ${IfNotThen} ${FileExists} "$R0\*.*" ${|} ${ExitDo} ${|}
        FindFirst $R2 $R3 "$R0\*.*"
        ${Do}
            StrCpy $R4 $R3 "" -7
            ${If} $R3 != "."
            ${AndIf} $R3 != ".."
            ${AndIf} $R4 != ".undone"
                ${ExitDo}
            ${EndIf}
            FindNext $R2 $R3
        ${Loop}
        FindClose $R2
        ${IfThen} $R3 != "" ${|} ${ExitDo} ${|}
        IntOp $R1 $R1 + 1
        ${If} $R1 >= 100
            StrCpy $Failed $R0
            ${ExitDo}
        ${EndIf}
        Sleep 100
    ${Loop}
    Pop $R4
    Pop $R3
    Pop $R2
    Pop $R1
FunctionEnd

; $Line's first field into $Field, the rest after its | left in $Line.
Function ${un}NextField
    Push $0
    Push $1
    StrCpy $0 $Line
    System::Call 'shlwapi::StrCSpnW(w r0, w "|") i .r1'
    StrCpy $Field $Line $1
    IntOp $1 $1 + 1
    StrCpy $Line $Line "" $1
    Pop $1
    Pop $0
FunctionEnd

; Whether $Path is a file the journal may name, in $Field (1 or ""): one of
; the three in a folder Varnolt (the only kind Setup installs into), or the
; Start-menu link.
Function ${un}OurName
    Push $R0
    Push $R1
    StrCpy $Field ""
    StrCpy $R0 $Path
    Call ${un}Parent
    StrLen $R1 $R0
    IntOp $R1 $R1 + 1
    StrCpy $R1 $Path "" $R1
    ${If} $Path == "$SMPROGRAMS\Varnolt.lnk"
        StrCpy $Field 1
    ${ElseIf} $R1 == "Varnolt.exe"
    ${OrIf} $R1 == "LICENSE"
    ${OrIf} $R1 == "uninstall.exe"
        StrCpy $R1 $R0 "" -8
        ${IfThen} $R1 == "\${FOLDER}" ${|} StrCpy $Field 1 ${|}
    ${EndIf}
    Pop $R1
    Pop $R0
FunctionEnd

; Whether $Path is a folder the journal may name, in $Field (1 or ""): a
; folder Varnolt.
Function ${un}OurFolder
    StrCpy $Field $Path "" -8
    ${If} $Field == "\${FOLDER}"
        StrCpy $Field 1
    ${Else}
        StrCpy $Field ""
    ${EndIf}
FunctionEnd

; Checks the record in $Line: $Field is 1 when it is one the journal writes,
; naming only files and folders of ours, else "". $Kind is its kind.
Function ${un}ValidRecord
    Push $Line
    Call ${un}NextField
    StrCpy $Kind $Field
    StrCpy $Field ""
    ${If} $Kind == "commit"
        ${IfThen} $Line == "" ${|} StrCpy $Field 1 ${|}
    ${ElseIf} $Kind == "aside"
    ${OrIf} $Kind == "made"
        Call ${un}NextField
        StrCpy $Path $Field
        Call ${un}OurName
        ${If} $Field == 1
            ; SIZE:CRC, and for a file made its identity, the last
            Call ${un}NextField
            StrCpy $Sum $Field
            StrCpy $Field ""
            ${If} $Kind == "made"
                StrCpy $Id $Line
                Call ${un}NextField
                ${IfThen} $Id == "" ${|} StrCpy $Sum "" ${|}
            ${EndIf}
            ${If} $Sum != ""
            ${AndIf} $Line == ""
                StrCpy $Field 1
            ${EndIf}
        ${EndIf}
    ${ElseIf} $Kind == "make"
    ${OrIf} $Kind == "notmade"
        StrCpy $Path $Line
        Call ${un}OurName
    ${ElseIf} $Kind == "gone"
        StrCpy $Path $Line
        Call ${un}OurFolder
    ${ElseIf} $Kind == "dir"
        Call ${un}NextField
        StrCpy $Top $Field
        StrCpy $Path $Line
        StrCpy $DirFolder $Line
        Call ${un}OurFolder
        ; The top is the folder, or one above it.
        ${If} $Field == 1
        ${AndIf} $Top != $Path
            StrLen $Field $Top
            StrCpy $Field $Path $Field
            ${If} $Field == $Top
                StrLen $Field $Top
                StrCpy $Field $Path 1 $Field
                ${IfThen} $Field == "\" ${|} StrCpy $Field 1 ${|}
            ${EndIf}
            ${IfThen} $Field != 1 ${|} StrCpy $Field "" ${|}
        ${EndIf}
    ${ElseIf} $Kind == "regkey"
        ${If} $Line == "1"
        ${OrIf} $Line == ""
            StrCpy $Field 1
        ${EndIf}
    ${ElseIf} $Kind == "mkdir"
    ${OrIf} $Kind == "madedir"
        ; The folder of the dir record before it, or one above it.
        StrCpy $Path $Line
        ${If} $Kind == "madedir"
            Call ${un}NextField
            StrCpy $Path $Field
            ${IfThen} $Line == "" ${|} StrCpy $Path "" ${|}
        ${EndIf}
        StrCpy $Field ""
        ${If} $Path != ""
            ${If} $Path == $DirFolder
                StrCpy $Field 1
            ${Else}
                StrLen $Sum $Path
                StrCpy $Id $DirFolder $Sum
                ${If} $Id == $Path
                    StrCpy $Id $DirFolder 1 $Sum
                    ${IfThen} $Id == "\" ${|} StrCpy $Field 1 ${|}
                ${EndIf}
            ${EndIf}
        ${EndIf}
    ${EndIf}
    Pop $Line
FunctionEnd

; Undoes or finishes the step of the record in $Line (see Recover).
Function ${un}Act
    Call ${un}NextField
    StrCpy $Kind $Field
    ${If} $Kind == "aside"
        Call ${un}NextField
        StrCpy $Path "$Field.removing"
        Push $Field
        Call ${un}Checksum
        Pop $Path
        ; Ours only with the bytes it had: a NAME.removing of someone
        ; else's is what made the move fail, and stays.
        ${If} $Sum != ""
        ${AndIf} $Sum == $Line
            ${If} $Committed == 1
                ClearErrors
                Delete "$Path.removing"
                ${IfThen} ${Errors} ${|} StrCpy $Failed "$Path.removing" ${|}
            ${ElseIf} ${FileExists} $Path
                StrCpy $Failed $Path
            ${Else}
                ClearErrors
                Rename "$Path.removing" $Path
                ${IfThen} ${Errors} ${|} StrCpy $Failed $Path ${|}
            ${EndIf}
        ${EndIf}
    ${ElseIf} $Committed == 1
        ${If} $Kind == "gone"
            StrCpy $Gone $Line
        ${ElseIf} $Kind == "regkey"
            ; The copy is no longer needed.
            DeleteRegKey HKLM "${SAVED_KEY}"
            DeleteRegKey /ifempty HKLM "${SAVED_PARENT}"
        ${EndIf}
    ${ElseIf} $Kind == "made"
    ${OrIf} $Kind == "notmade"
    ${OrIf} $Kind == "make"
        Call ${un}NextField
        StrCpy $Path $Field
        ${If} $Kind == "make"
        ${AndIf} $Path == $LastMade
            ; Its end is recorded after it, and was acted on.
        ${ElseIf} $Kind == "notmade"
            StrCpy $LastMade $Path
        ${Else}
            StrCpy $LastMade $Path
            ; The file made new is ours while it is the same file (not the
            ; one moved aside and put back, which may have the same bytes)
            ; with no bytes yet or all of its own. Cut off between its
            ; making and its record ("make" alone), it has no bytes at all.
            ; Any other file there is someone else's, written after ours
            ; went, and stays.
            StrCpy $Top ""
            ${If} $Kind == "made"
                Call ${un}NextField
                StrCpy $Top $Field
                Call ${un}FileId
                ${IfThen} $Id != $Line ${|} StrCpy $Top "" ${|}
            ${EndIf}
            ${If} ${FileExists} $Path
                Call ${un}Checksum
                ${If} $Sum == ""
                    StrCpy $Failed $Path
                ${ElseIf} $Sum == "0:00000000"
                ${OrIf} $Sum == $Top
                    ${If} $Kind == "make"
                    ${OrIf} $Top != ""
                        ClearErrors
                        Delete $Path
                        ${IfThen} ${Errors} ${|} StrCpy $Failed $Path ${|}
                    ${EndIf}
                ${EndIf}
            ${EndIf}
        ${EndIf}
    ${ElseIf} $Kind == "regkey"
        ${If} $Line == 1
            Call ${un}RestoreRegistration
        ${Else}
            ; There was none.
            DeleteRegKey HKLM "${UNINSTALL_KEY}"
        ${EndIf}
    ${ElseIf} $Kind == "madedir"
        ; A folder this run made goes while it is that folder, and empty.
        Call ${un}NextField
        StrCpy $Path $Field
        StrCpy $LastMade $Path
        Call ${un}FileId
        ${If} $Id == $Line
            StrCpy $R0 $Path
            Call ${un}RemoveEmptyFolder
        ${EndIf}
    ${ElseIf} $Kind == "mkdir"
        ; Cut off between making it and its record: it goes while empty.
        ${If} $Line != $LastMade
            StrCpy $R0 $Line
            Call ${un}RemoveEmptyFolder
        ${EndIf}
    ${EndIf}
FunctionEnd

; Reads the journal a run left, under the lock, before anything else, and
; acts on it: without commit every step it records is undone, last first;
; with commit the clean-up is finished. Then it goes. $JournalBad is 1 when
; it cannot be read, or names a file or folder not ours: then nothing is
; changed and it stays. $Failed names what could not be undone or finished
; (a file held, or in the way): the journal stays, and the next run acts on
; it again (every step of this is the same when repeated).
Function ${un}Recover
    Push $R0
    Push $0
    Push $1
    StrCpy $Failed ""
    StrCpy $JournalBad ""
    StrCpy $Committed ""
    StrCpy $LastMade ""
    StrCpy $DirFolder ""
    StrCpy $Gone ""
    StrCpy $1 0 ; records on the stack
    ${If} ${FileExists} "${JOURNAL}"
        ClearErrors
        FileOpen $0 "${JOURNAL}" r
        ${If} ${Errors}
            StrCpy $JournalBad 1
        ${Else}
            FileReadUTF16LE $0 $Line
            ${If} $Line S!= "${JOURNAL_HEADER}$\r$\n"
                StrCpy $JournalBad 1
            ${EndIf}
            ${DoWhile} $JournalBad == ""
                ClearErrors
                FileReadUTF16LE $0 $Line
                ${IfThen} ${Errors} ${|} ${ExitDo} ${|}
                ; A last line without its line break is a record cut off as
                ; it was written: its step never began. Anywhere else, such a
                ; line is a journal damaged.
                StrCpy $Field $Line 2 -2
                ${If} $Field != "$\r$\n"
                    ClearErrors
                    FileReadUTF16LE $0 $Field
                    ${IfNotThen} ${Errors} ${|} StrCpy $JournalBad 1 ${|}
                    ${ExitDo}
                ${EndIf}
                StrCpy $Line $Line -2
                Call ${un}ValidRecord
                ${If} $Field != 1
                    StrCpy $JournalBad 1
                ${Else}
                    Push $Line
                    IntOp $1 $1 + 1
                    ${IfThen} $Kind == "commit" ${|} StrCpy $Committed 1 ${|}
                ${EndIf}
            ${Loop}
            FileClose $0
        ${EndIf}
        ${DoWhile} $1 > 0
            Pop $Line
            IntOp $1 $1 - 1
            ${If} $JournalBad == ""
            ${AndIf} $Failed == ""
                Call ${un}Act
            ${EndIf}
        ${Loop}
        ${If} $JournalBad == ""
        ${AndIf} $Failed == ""
        ${AndIf} $Gone != ""
            StrCpy $R0 $Gone
            Call ${un}RemoveEmptyFolder
        ${EndIf}
        ${If} $JournalBad == ""
        ${AndIf} $Failed == ""
            ; Undone or finished: no copy of the registration is needed
            ; (one a run cut off as it copied, before its record, too).
            DeleteRegKey HKLM "${SAVED_KEY}"
            DeleteRegKey /ifempty HKLM "${SAVED_PARENT}"
            ClearErrors
            Delete "${JOURNAL}"
            ${IfThen} ${Errors} ${|} StrCpy $Failed "${JOURNAL}" ${|}
            RMDir "${JOURNAL_DIR}"
        ${EndIf}
    ${EndIf}
    Pop $1
    Pop $0
    Pop $R0
FunctionEnd

; At a run's start: what an earlier run left is undone or finished first, or
; the run stops here and says why.
Function ${un}RecoverFirst
    Call ${un}Recover
    ${If} $JournalBad == 1
        MessageBox MB_ICONSTOP "$(JournalBad)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
    ${If} $Failed != ""
        MessageBox MB_ICONSTOP "$(CannotRecover)" /SD IDOK
        SetErrorLevel 3
        Abort
    ${EndIf}
FunctionEnd

; Puts the file $R0 moved aside, held in $R1, back where it was, and lets it
; go. The name can still be taken for a moment by the file that replaced it
; (see RenameUndone), so the rename is tried for up to 10 s; when it still
; fails, $Failed names the file, which is left moved aside, and the journal
; says so.
Function ${un}PutBackFile
    Push $R2
    StrCpy $R2 0
    ${Do}
        ClearErrors
        Rename "$R0.removing" "$R0"
        ${IfNotThen} ${Errors} ${|} ${ExitDo} ${|}
        IntOp $R2 $R2 + 1
        ${If} $R2 >= 100
            StrCpy $Failed "$R0"
            ${ExitDo}
        ${EndIf}
        Sleep 100
    ${Loop}
    System::Call 'kernel32::CloseHandle(p R1)'
    Pop $R2
FunctionEnd

; Called with $R9 naming what could not be changed, every step undone: says
; so, returns on Retry, and on Cancel ends with exit code 2, which is also what
; a silent run does. A step that could not be undone is not "nothing
; changed": that is said instead, with exit code 3, and no Retry (the journal
; stays, and the next run undoes it first).
Function ${un}RetryOrStop
    ${If} $Failed != ""
        MessageBox MB_ICONSTOP "$(CannotUndo)" /SD IDOK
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
        ; Its bytes first, in the journal: the next run knows it by them.
        ; One that cannot be read is held by someone, and in the way.
        StrCpy $Path "${PATH}"
        Call ${UN}Checksum
        ${If} $Sum != ""
            StrCpy $Record "aside|${PATH}|$Sum"
            Call ${UN}JournalWrite
        ${ElseIf} ${FileExists} "${PATH}"
            StrCpy $R9 "${PATH}"
        ${EndIf}
    ${EndIf}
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

; Deletes the file moved aside from PATH and held in HELD, through the
; handle that holds it, so that no one opens it between; by its name where
; that cannot be marked.
!macro Discard HELD PATH
    ${If} ${HELD} != ""
        ; FileDispositionInfo: delete when the last handle closes.
        System::Call 'kernel32::SetFileInformationByHandle(p ${HELD}, i 4, *i 1, i 1) i .R2'
        System::Call 'kernel32::CloseHandle(p ${HELD})'
        StrCpy ${HELD} ""
        ${If} $R2 = 0
            ClearErrors
            Delete "${PATH}.removing"
            ; Left for the next run, which the journal then tells.
            ${IfThen} ${Errors} ${|} StrCpy $Failed "${PATH}.removing" ${|}
        ${EndIf}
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
        ; Someone else's file has the name: it stays, and the journal says
        ; that this run made none there.
        StrCpy $Record "notmade|$R1"
        StrCpy $R3 $R9
        StrCpy $R9 ""
        Call JournalWrite
        ${IfThen} $R9 == "" ${|} StrCpy $R9 $R3 ${|}
        Return
    ${EndIf}
    StrCpy $Path $R1
    Call FileId
    StrCpy $Record "made|$R1|$Sum|$Id"
    ${IfThen} $Id == "" ${|} StrCpy $R9 $R1 ${|}
    Call JournalWrite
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
!macro PlaceNew HELD SOURCE SUM PATH
    StrCpy $R2 ""
    ${If} $R9 == ""
        StrCpy $Record "make|${PATH}"
        Call JournalWrite
    ${EndIf}
    ${If} $R9 == ""
        StrCpy $R0 "${SOURCE}"
        StrCpy $R1 "${PATH}"
        StrCpy $Sum ${SUM}
        Call PlaceNew
    ${EndIf}
    StrCpy ${HELD} $R2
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
; its name free at once (see RenameUndone). Marked first, so that no moment
; leaves it under the other name to stay. Where it cannot be marked (kept
; already), it stays where it is, and the journal's undo deletes it.
!macro DiscardNew HELD PATH
    ${If} ${HELD} != ""
        ; FileDispositionInfo: delete when the last handle closes.
        System::Call 'kernel32::SetFileInformationByHandle(p ${HELD}, i 4, *i 1, i 1) i .R2'
        ${If} $R2 <> 0
            StrCpy $R0 "${PATH}"
            StrCpy $R1 ${HELD}
            Call RenameUndone
        ${EndIf}
        System::Call 'kernel32::CloseHandle(p ${HELD})'
        StrCpy ${HELD} ""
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
    Call RecoverFirst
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



; Every step of an install so far undone, last first: the new files gone and
; the files moved aside back in place, through the handles that hold them;
; then what the journal records, the registration and the folders made, as
; it was (see Recover).
Function Undo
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
    Call JournalClose
    ${If} $Failed == ""
        Call Recover
        ${IfThen} $JournalBad == 1 ${|} StrCpy $Failed "${JOURNAL}" ${|}
    ${EndIf}
FunctionEnd

; One install, all or nothing: $R9 is "" once Varnolt stands in $INSTDIR, and
; the earlier installation (in $OldDir, when that is another folder) is gone;
; else it names what failed, and every step is undone.
Function Install
    StrCpy $R9 ""
    StrCpy $Failed ""
    Call JournalBegin
    ${If} $R9 == ""
    ${AndIfNot} ${FileExists} "$INSTDIR\*.*"
        ; The topmost folder to be made, and every one below it.
        StrCpy $R0 "$INSTDIR"
        ${Do}
            StrCpy $R1 $R0
            Call Parent
            ${IfThen} $R0 == "" ${|} ${ExitDo} ${|}
            ${IfThen} ${FileExists} "$R0\*.*" ${|} ${ExitDo} ${|}
        ${Loop}
        StrCpy $Record "dir|$R1|$INSTDIR"
        Call JournalWrite
        ; Each folder made on its own, from the top down, and recorded as
        ; the folder it is: only those go again. (Cut off between making one
        ; and its record, the run leaves it to go only while it is empty.)
        StrCpy $R0 $R1
        ${Do}
            ${IfThen} $R9 != "" ${|} ${ExitDo} ${|}
            StrCpy $Record "mkdir|$R0"
            Call JournalWrite
            ${IfThen} $R9 != "" ${|} ${ExitDo} ${|}
            ClearErrors
            CreateDirectory $R0
            StrCpy $Path $R0
            Call FileId
            ${If} ${Errors}
            ${OrIf} $Id == ""
                StrCpy $R9 $R0
            ${Else}
                StrCpy $Record "madedir|$R0|$Id"
                Call JournalWrite
            ${EndIf}
            ${IfThen} $R0 == $INSTDIR ${|} ${ExitDo} ${|}
            ; The next folder down: the name in $INSTDIR after "$R0\".
            StrLen $R2 $R0
            IntOp $R2 $R2 + 1
            StrCpy $R3 $INSTDIR "" $R2
            Push $0
            Push $1
            StrCpy $0 $R3
            System::Call 'shlwapi::StrCSpnW(w r0, w "\") i .r1'
            StrCpy $R3 $R3 $1
            Pop $1
            Pop $0
            StrCpy $R0 "$R0\$R3"
        ${Loop}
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
    !insertmacro PlaceNew $NewExe "$PLUGINSDIR\new\Varnolt.exe" $SumExe "$INSTDIR\Varnolt.exe"
    !insertmacro PlaceNew $NewLicence "$PLUGINSDIR\new\LICENSE" $SumLicence "$INSTDIR\LICENSE"
    !insertmacro PlaceNew $NewUninstaller "$PLUGINSDIR\new\uninstall.exe" $SumUninstaller \
        "$INSTDIR\uninstall.exe"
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
        StrCpy $Path "$PLUGINSDIR\new\Varnolt.lnk"
        Call Checksum
        ${IfThen} $Sum == "" ${|} StrCpy $R9 "$SMPROGRAMS\Varnolt.lnk" ${|}
    ${EndIf}
    !insertmacro PlaceNew $NewLink "$PLUGINSDIR\new\Varnolt.lnk" $Sum "$SMPROGRAMS\Varnolt.lnk"
    ; The registration last, once every file is in place.
    Call JournalRegistration
    ${If} $R9 == ""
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
    ; run alone. (Ended by force before the commit record, the run leaves
    ; them to the next, which takes them away.)
    !insertmacro Keep $NewExe "$INSTDIR\Varnolt.exe"
    !insertmacro Keep $NewLicence "$INSTDIR\LICENSE"
    !insertmacro Keep $NewUninstaller "$INSTDIR\uninstall.exe"
    !insertmacro Keep $NewLink "$SMPROGRAMS\Varnolt.lnk"

    ${If} $OldDir != ""
        StrCpy $Record "gone|$OldDir"
        Call JournalWrite
    ${EndIf}
    StrCpy $Record "commit"
    Call JournalWrite
    ${If} $R9 != ""
        Call Undo
        Return
    ${EndIf}
    ; Committed: the new files go to everyone, what was moved aside goes, and
    ; the earlier folder with it when nothing else is left in it; then the
    ; journal.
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
    ${If} $OldDir != ""
        StrCpy $R0 $OldDir
        Call RemoveEmptyFolder
    ${EndIf}
    Call CleanUpDone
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
    StrCpy $Path "$PLUGINSDIR\new\Varnolt.exe"
    Call Checksum
    StrCpy $SumExe $Sum
    StrCpy $Path "$PLUGINSDIR\new\LICENSE"
    Call Checksum
    StrCpy $SumLicence $Sum
    StrCpy $Path "$PLUGINSDIR\new\uninstall.exe"
    Call Checksum
    StrCpy $SumUninstaller $Sum
    ${If} $SumExe == ""
    ${OrIf} $SumLicence == ""
    ${OrIf} $SumUninstaller == ""
        MessageBox MB_ICONSTOP "$(CannotPrepare)" /SD IDOK
        SetErrorLevel 2
        Abort
    ${EndIf}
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
    Call un.RecoverFirst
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
    StrCpy $Failed ""
    Call un.JournalBegin
    ; Run in place (_?=), an uninstaller cannot remove its own file: NSIS
    ; leaves that to whoever started it so. Run as usual it works from a copy,
    ; and the starter it came from may still be ending for a moment.
    StrCpy $R0 "$EXEDIR"
    StrCpy $R1 "$INSTDIR"
    Call un.SameFolder
    ${If} $R2 != 1
    ${AndIf} $R9 == ""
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
    Call un.JournalRegistration
    ${If} $R9 == ""
        ClearErrors
        DeleteRegKey HKLM "${UNINSTALL_KEY}"
        ${IfThen} ${Errors} ${|} StrCpy $R9 "$(TheEntry)" ${|}
    ${EndIf}
    ${If} $R9 == ""
        StrCpy $Record "gone|$INSTDIR"
        Call un.JournalWrite
    ${EndIf}
    StrCpy $Record "commit"
    Call un.JournalWrite
    ${If} $R9 != ""
        !insertmacro PutBack "un." $HeldLink "$SMPROGRAMS\Varnolt.lnk"
        !insertmacro PutBack "un." $HeldLicence "$INSTDIR\LICENSE"
        !insertmacro PutBack "un." $HeldExe "$INSTDIR\Varnolt.exe"
        !insertmacro PutBack "un." $HeldUninstaller "$INSTDIR\uninstall.exe"
        Call un.JournalClose
        ${If} $Failed == ""
            Call un.Recover
            ${IfThen} $JournalBad == 1 ${|} StrCpy $Failed "${JOURNAL}" ${|}
        ${EndIf}
        Return
    ${EndIf}
    !insertmacro Discard $HeldLink "$SMPROGRAMS\Varnolt.lnk"
    !insertmacro Discard $HeldLicence "$INSTDIR\LICENSE"
    !insertmacro Discard $HeldExe "$INSTDIR\Varnolt.exe"
    !insertmacro Discard $HeldUninstaller "$INSTDIR\uninstall.exe"
    StrCpy $R0 "$INSTDIR"
    Call un.RemoveEmptyFolder
    Call un.CleanUpDone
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

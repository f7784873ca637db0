#!/usr/bin/env bash
# The win64 installer end to end, in a fresh Wine prefix of its own:
#   1. install: the probe looks at what it left and starts the program;
#   2. install again into another folder: the first installation is gone, one
#      entry under Apps & features remains, a photo already in the new folder
#      is neither touched nor counted; uninstall: the photo stays;
#   3. install into a folder holding another program's LICENSE and
#      uninstall.exe and a photo: Varnolt goes into a folder of its own inside
#      it; uninstall: those files are untouched;
#   4. a folder Varnolt that holds another LICENSE, Varnolt.exe or
#      uninstall.exe is refused with exit code 2, untouched;
#   5. the folder page driven as a person would: C:\Typed typed, then Install,
#      gives C:\Typed\Varnolt; the page shows the space the files need;
#   6. /D=C:\ gives C:\Varnolt, not the installation registered elsewhere;
#      a /D= Setup cannot use (relative, empty, quoted, a drive or share that
#      is not there, a file where the folder would be) is refused, and the
#      installation stays where it is;
#   7. installing over a running Varnolt, silently, in place or elsewhere:
#      refused, nothing changed; on the pages: Retry and Cancel, no Ignore, and
#      once the person closes Varnolt, Retry installs;
#   8. uninstalling while Varnolt runs, silently and on the pages: refused
#      (Retry and Cancel), the installation stays whole and registered; a
#      reinstall works after;
#   9. a copy of uninstall.exe in someone else's folder, and an uninstaller
#      given another folder: nothing of theirs or of the installation goes;
#      the uninstaller given its own folder in another spelling removes it;
#  10. an InstallLocation or UninstallString edited to name someone else's
#      folder, or every value naming a folder not called Varnolt: every run
#      refuses, and none runs or removes the uninstall.exe it finds there;
#  11. a table of rows, each a machine state, a run, and afterwards the one
#      property `whole` checks: exactly one installation registered and
#      complete, or none, and no folder holding Varnolt's files unregistered;
#      a refused run also leaves every file's bytes, the registration and the
#      link as they were. The rows: each file held open in each sharing mode
#      during an install in place, an install elsewhere and an uninstall; two
#      Setups on their pages; an uninstaller open on its first page while a
#      silent Setup is started, then finished; two silent Setups started
#      together; folders spelled another way, with a control character,
#      whose folder Varnolt has 236 characters (the most) and 237, and one
#      of 1,019 characters; a step failing half way through an install
#      elsewhere; someone else's file named as a file is moved aside
#      (NAME.removing), which stays untouched and refuses the run; the
#      files a run writes opened by another program as they appear, the run
#      failing after, for reading and for the attributes alone; someone
#      else's file arriving in a new folder after Setup looked; journals
#      damaged or naming what is not Varnolt's, and one whose undo waits for
#      a file in the way; each kind of run ended by force at each record of
#      its journal, then the next runs. Not shown under Wine: a read-only
#      file (Wine runs as root here), a disk that is full, shares, other
#      sessions, a power cut.
# The uninstaller's exit code is read from a copy of it run with _?=, the way
# NSIS has a caller run an uninstaller it waits for: started as it is,
# uninstall.exe hands over to a copy of itself and ends at once, and there the
# probe waits for that copy instead.
# Every wait is bounded. Every tool's exit status is checked and its errors
# stay in the log; nothing read is never taken for an answer: the
# registration is "none" only when reg says there is no such key or value,
# and a probe passes only when its filter named cases and none was skipped.
#   test_installer.sh SETUP.EXE PROBE.EXE PREFIX
set -uo pipefail
setup="$1" probe="$2" prefix="$3"
if [ ! -f "$setup" ]; then
    # Nothing to judge is a failure, never a pass: the test command packages first.
    echo "FAILED: no $setup: scripts/package.sh makes it"
    exit 1
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# Setup speaks the system's user-interface language, which Wine takes from
# LC_MESSAGES: every row but the language rows is read in English, whatever
# this machine's locale.
if [ -n "${LC_ALL:-}" ]; then
    export LANG="$LC_ALL"
    unset LC_ALL
fi
export LC_MESSAGES=C
setup="$(realpath "$setup")"
# The command line that starts the installer from the probe (Wine has / as Z:).
export VARNOLT_SETUP="\"Z:${setup//\//\\}\""
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
program=""
in_locale=() # a locale for the Wine programs of one row: env NAME=VALUE...
# What the test keeps for itself: the probe's last output, the list of files
# it planted, what it found on C:.
work="$(mktemp -d)" || exit 1
planted="$work/planted.sha256"
: >"$planted" || exit 1
cleanup() {
    [ -n "$program" ] && kill "$program"
    # Ends 1, saying nothing, when no server is left to end.
    timeout 30 "$wineserver" -k
    rm -rf "$prefix" "$work"
}
trap cleanup EXIT

# wine_run SECONDS PROGRAM ARGS...: runs a Windows program, bounded; its
# output goes to the caller's standard output (the log, or what the caller
# reads). Wine ends with 1 and prints "Application could not be started" when
# it could not start the program at all. Under load it does so, now and then,
# for the first program of a session started just after the last one's
# wineserver ended (reg.exe, which is there: "ShellExecuteEx failed: Internal
# error"). The program never ran then, so it is started again, at most twice,
# and the log (standard error) says so with Wine's words; any other end is the
# program's, and returned.
wine_run() {
    local seconds="$1" try status out="$work/wine.$BASHPID"
    shift
    for try in 1 2 3; do
        timeout "$seconds" ${in_locale[@]+"${in_locale[@]}"} "$wine" "$@" >"$out"
        status=$?
        # reg never ends with 1 silently, nor does the probe, whose first
        # line is GoogleTest's: such an end is the process killed as it
        # started, by a wineserver ending its session (exit code 1); a query
        # is a read, an add or delete with /f the same when repeated, and the
        # probe had not begun.
        if [ $status -eq 1 ] && [ $try -lt 3 ] && { grep -q '^Application could not be started' "$out" ||
            { { [ "$1" = reg ] || [ "$1" = "$probe" ]; } && [ -z "$(tr -d '\r\n' <"$out")" ]; }; }; then
            echo "   Wine could not start $1 (try $try of 3): $(tr -d '\r' <"$out" | tr '\n' ' ')" >&2
            continue
        fi
        cat "$out"
        return $status
    done
}
# Ends the test. Never called inside $(...), where it would end only the
# subshell: what a check reads goes into a variable or a file instead.
fail() { echo "FAILED: $*"; exit 1; }
# Waits for every process in the prefix to end: an NSIS uninstaller copies
# itself to the temporary folder, starts the copy and returns at once.
settle() { timeout 120 "$wineserver" -w || fail "Wine processes still running after 120 s ($1)"; }
# probe WINDOWS_DIR FILTER: the probe's tests on the installation in that
# folder. Its cases run only with a filter, and only as named here: a filter
# that names none (GoogleTest then ends with 0) or a case that was skipped
# fails. Its output, in the log, is also kept in $work/probe.txt.
probe() {
    local status
    VARNOLT_INSTALL_DIR="$1" wine_run 300 "$probe" --gtest_filter="$2" >"$work/probe.out"
    status=$?
    tr -d '\r' <"$work/probe.out" >"$work/probe.txt" || fail "could not read the probe's output"
    cat "$work/probe.txt"
    [ $status -eq 0 ] || fail "the probe ($2) on ${1:-Program Files} ended with $status"
    ! grep -q '^\[  SKIPPED \]' "$work/probe.txt" || fail "the probe ($2) skipped a case"
    grep -Eq '^\[  PASSED  \] [1-9][0-9]* tests?\.$' "$work/probe.txt" ||
        fail "the probe ($2) ran no case"
}
install() { # install WHAT ARGS...
    local what="$1"
    shift
    echo "== silent install $what"
    wine_run 120 "$setup" /S "$@" || fail "the installer ($what) ended with $?"
    settle "install $what"
}
# The Linux path of a folder on C:.
on_c() { # on_c WINDOWS_DIR
    local path="$drive_c/${1#[Cc]:\\}"
    printf '%s' "${path//\\//}"
}
uninstall() { # uninstall WINDOWS_DIR
    echo "== silent uninstall from $1"
    local uninstaller
    uninstaller="$(on_c "$1")/uninstall.exe"
    [ -f "$uninstaller" ] || fail "no uninstaller at $uninstaller"
    wine_run 120 "$uninstaller" /S || fail "the uninstaller ended with $?"
    settle "uninstall from $1"
    probe "$1" 'Removed.*'
}
# Files the test put on C: itself, someone else's or its own copies of the
# uninstaller, with their bytes: whole() does not count them as an
# installation's while they are as put.
plant() { # plant FILE...
    sha256sum -- "$@" >>"$planted" || fail "could not record $*"
}
# Someone else's files, and their checksums to compare with later.
foreign() { # foreign FOLDER NAME...
    local folder="$1" name
    shift
    mkdir -p "$folder" || fail "could not make $folder"
    for name in "$@"; do
        head -c $((100000 + RANDOM)) /dev/urandom >"$folder/$name" || fail "could not write $folder/$name"
        plant "$folder/$name"
    done
    (cd "$folder" && sha256sum -- "$@") >"$folder.sha256" || fail "could not record $folder"
}
untouched() { # untouched FOLDER WHEN
    (cd "$1" && sha256sum --quiet -c "$1.sha256") || fail "someone else's files in $1 changed $2"
}
loose() { # loose WINDOWS_DIR: fails when Varnolt's files lie loose in the folder
    local name
    for name in Varnolt.exe LICENSE uninstall.exe; do
        [ ! -e "$(on_c "$1")/$name" ] || fail "$name lies loose in $1"
    done
}
# What a person can see of the installation in a folder, into $shot: its
# files' bytes and times, the shortcut's, and the entry under Apps & features.
# Each must be there and readable.
snapshot() { # snapshot WINDOWS_DIR
    local folder files link entry
    [ -n "$1" ] || fail "no installation to take a snapshot of"
    folder="$(on_c "$1")"
    files="$(cd "$folder" && sha256sum -- * && stat -c '%n %s %y' -- *)" ||
        fail "could not read the installation in $1"
    link="$(sha256sum "$start_menu/Varnolt.lnk")" || fail "could not read the Start-menu link"
    entry="$(wine_run 60 reg query "HKLM\\$uninstall_key")" ||
        fail "reg query of the registration ended with $?: $entry"
    shot="$files
$link
$(printf '%s' "$entry" | tr -d '\r')"
}
unchanged() { # unchanged WINDOWS_DIR BEFORE WHEN
    snapshot "$1"
    [ "$shot" = "$2" ] || fail "the installation in $1 changed $3: $(diff <(echo "$2") <(echo "$shot"))"
}
# Makes the installation in a folder look like an older one's: other bytes in
# its program and licence, another version registered. An install that rewrote
# any of them shows.
age() { # age WINDOWS_DIR
    local folder
    folder="$(on_c "$1")"
    printf '%s' "$aged_program" >>"$folder/Varnolt.exe" || fail "could not age $folder/Varnolt.exe"
    printf '%s' "$aged_licence" >>"$folder/LICENSE" || fail "could not age $folder/LICENSE"
    wine_run 60 reg add "HKLM\\$uninstall_key" /v DisplayVersion /d 0.9 /f ||
        fail "could not age the registration: reg add ended with $?"
}
# Starts the installed program in the background, as a person has it open,
# until stop_program ends it (the test does; the installer never may).
start_program() { # start_program WINDOWS_DIR
    "$wine" "$1\\Varnolt.exe" &
    program=$!
    probe "$1" 'Running.ProgramWindowShown'
}
stop_program() {
    kill "$program" || fail "Varnolt ($program) had ended before the test ended it"
    wait "$program"
    echo "   Varnolt ended by the test: $?"
    program=""
    settle "the program ended"
}
# A copy of the uninstaller UNINSTALL_EXE as C:\waiting\uninstall.exe, to be
# run with _?=FOLDER as a caller that waits for it runs it: the process that
# uninstalls is then the one started, and its exit code the uninstall's.
waiting_copy() { # waiting_copy UNINSTALL_EXE
    rm -rf "$drive_c/waiting" && mkdir -p "$drive_c/waiting" || fail "could not make C:\\waiting"
    cp "$1" "$drive_c/waiting/uninstall.exe" || fail "no uninstaller at $1"
    plant "$drive_c/waiting/uninstall.exe"
}
# The exit code of a silent uninstall by UNINSTALL_EXE of FOLDER.
uninstall_status() { # uninstall_status UNINSTALL_EXE FOLDER
    waiting_copy "$1"
    wine_run 120 'C:\waiting\uninstall.exe' /S "_?=$2"
}

rm -rf "$prefix" && mkdir -p "$prefix" || fail "could not make $prefix"
wine_run 300 wineboot -i || fail "wineboot ended with $?"
settle wineboot
drive_c="$prefix/drive_c"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnolt'
# Where a run keeps its journal while it runs.
journal="$drive_c/ProgramData/Varnolt Setup/journal"
program_files="$drive_c/Program Files/Varnolt"
start_menu="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs"
# What age() appends to the program and the licence.
aged_program='an older build'
aged_licence=$'an older licence\r\n'

install "into Program Files"
probe "" 'Installed.*'
# Varnolt's bytes as its installer writes them, and as age() leaves them:
# whole() knows its files by these, under any name. "SIZE HASH" a line.
ours="$work/ours"
for file in Varnolt.exe LICENSE uninstall.exe; do
    cp "$program_files/$file" "$work/$file" || fail "no $file in $program_files"
done
printf '%s' "$aged_program" | cat "$work/Varnolt.exe" - >"$work/Varnolt.exe.aged" &&
    printf '%s' "$aged_licence" | cat "$work/LICENSE" - >"$work/LICENSE.aged" ||
    fail "could not make the aged files"
for file in Varnolt.exe Varnolt.exe.aged LICENSE LICENSE.aged uninstall.exe; do
    size="$(stat -c %s "$work/$file")" && hash="$(sha256sum <"$work/$file")" ||
        fail "could not measure $work/$file"
    echo "$size ${hash%% *}"
done >"$ours"

foreign "$drive_c/Tools/Varnolt" holiday.jpg
install 'into C:\Tools' '/D=C:\Tools'
probe 'C:\Tools\Varnolt' 'Installed.*:-Installed.ProgramOpens*'
[ ! -e "$program_files" ] || fail "the first installation is still in $program_files"
untouched "$drive_c/Tools/Varnolt" "by the install"
uninstall 'C:\Tools\Varnolt'
untouched "$drive_c/Tools/Varnolt" "by the uninstall"
[ "$(ls -A "$drive_c/Tools/Varnolt")" = holiday.jpg ] || fail "left in C:\\Tools\\Varnolt: $(ls -A "$drive_c/Tools/Varnolt")"

foreign "$drive_c/Shared" LICENSE uninstall.exe photo.jpg
install 'into C:\Shared' '/D=C:\Shared'
[ -f "$drive_c/Shared/Varnolt/Varnolt.exe" ] || fail "no C:\\Shared\\Varnolt\\Varnolt.exe"
untouched "$drive_c/Shared" "by the install"
probe 'C:\Shared\Varnolt' 'Installed.OneInstallation:Installed.AppsAndFeaturesEntry'
echo "== silent uninstall from C:\\Shared\\Varnolt: uninstall.exe /S returns before its copy has uninstalled"
VARNOLT_UNINSTALL='C:\Shared\Varnolt\uninstall.exe /S' probe 'C:\Shared\Varnolt' \
    'Running.UninstallReturnsBeforeItsCopyHasUninstalled'
settle "the uninstall from C:\\Shared\\Varnolt"
probe 'C:\Shared\Varnolt' 'Removed.*'
untouched "$drive_c/Shared" "by the uninstall"
[ ! -e "$drive_c/Shared/Varnolt" ] || fail "C:\\Shared\\Varnolt is left"

echo "== a folder with someone else's file of one of Varnolt's names is refused"
for name in LICENSE Varnolt.exe uninstall.exe; do
    echo "-- $name"
    rm -rf "$drive_c/Other" "$drive_c/Other.sha256" || fail "could not clear C:\\Other"
    foreign "$drive_c/Other/Varnolt" "$name"
    wine_run 120 "$setup" /S '/D=C:\Other\Varnolt'
    status=$?
    settle refused
    [ $status -eq 2 ] || fail "the installer ended with $status for C:\\Other\\Varnolt, which holds another $name"
    untouched "$drive_c/Other/Varnolt" "by the refused install"
    [ "$(ls -A "$drive_c/Other/Varnolt")" = "$name" ] || fail "written into C:\\Other\\Varnolt: $(ls -A "$drive_c/Other/Varnolt")"
done

echo "== the folder page: C:\\Typed typed, then Install"
foreign "$drive_c/Typed" notes.txt
# What the page must say Setup needs: the three files, in KB rounded up, as
# NSIS writes a size under 1 MB.
bytes=0
for file in Varnolt.exe LICENSE uninstall.exe; do
    size="$(stat -c %s "$work/$file")" || fail "could not measure $work/$file"
    bytes=$((bytes + size))
done
kilobytes=$(((bytes + 1023) / 1024))
[ $kilobytes -lt 1024 ] || fail "the files need $kilobytes KB: NSIS writes that in MB"
VARNOLT_SPACE="$kilobytes.0 KB" VARNOLT_TYPED_DIR='C:\Typed' probe '' 'Setup.TypedFolderGetsAFolderVarnoltOfItsOwn'
settle "the installer's pages"
probe 'C:\Typed\Varnolt' 'Installed.*:-Installed.ProgramOpens*'
untouched "$drive_c/Typed" "by the install"
loose 'C:\Typed'

# An installation is registered in C:\Typed\Varnolt: the root is not ignored
# in favour of it.
install 'into the drive root' '/D=C:\'
probe 'C:\Varnolt' 'Installed.*:-Installed.ProgramOpens*'
[ ! -e "$drive_c/Typed/Varnolt" ] || fail "the installation in C:\\Typed\\Varnolt is still there"
untouched "$drive_c/Typed" "by the install into C:\\"
loose 'C:\'

echo "== /D= naming a folder Setup cannot use: refused, nothing moved"
# NSIS would put Program Files in place of most of these, and the
# installation in C:\Varnolt would move there; C:\Plain gives C:\Plain\Varnolt,
# a file, found too late, once C:\Varnolt had gone. Quoted ones go through
# cmd, which passes the command line as written.
snapshot 'C:\Varnolt'
before="$shot"
mkdir -p "$drive_c/Plain" && echo 'not a folder' >"$drive_c/Plain/Varnolt" || fail "could not write C:\\Plain\\Varnolt"
setup_windows="Z:${setup//\//\\}"
for argument in '/D=Relative' '/D=' '/D=C:\Plain\Varnolt' '/D=C:\Plain' '/D=Q:\No drive' '/D=\\nohost\share' \
    '/D="C:\Quoted"' '"/D=C:\Quoted whole"'; do
    echo "-- $argument"
    wine_run 120 cmd /c "$setup_windows /S $argument"
    status=$?
    settle "$argument"
    [ $status -eq 2 ] || fail "the installer ended with $status for $argument"
    unchanged 'C:\Varnolt' "$before" "by an install given $argument"
    [ ! -e "$program_files" ] || fail "installed into Program Files when given $argument"
done
[ "$(cat "$drive_c/Plain/Varnolt")" = 'not a folder' ] || fail "C:\Plain\Varnolt changed"

echo "== installing over a running Varnolt"
age 'C:\Varnolt'
start_program 'C:\Varnolt'
snapshot 'C:\Varnolt'
before="$shot"
for folder in '' 'C:\Elsewhere'; do
    echo "-- silently into ${folder:-the folder of the installation}"
    wine_run 120 "$setup" /S ${folder:+"/D=$folder"}
    status=$?
    [ $status -eq 2 ] || fail "the installer ended with $status while Varnolt ran"
    unchanged 'C:\Varnolt' "$before" "by an install while Varnolt ran"
done
[ ! -e "$drive_c/Elsewhere" ] || fail "written into C:\\Elsewhere while Varnolt ran: $(ls -A "$drive_c/Elsewhere")"
echo "-- on the pages: Retry and Cancel; closed, Retry installs"
probe '' 'Setup.RunningCopyOffersRetryAndCancel'
wait "$program"
program=""
settle "the installer's pages"
probe 'C:\Varnolt' 'Installed.*'

echo "== uninstalling while Varnolt runs, then a reinstall"
start_program 'C:\Varnolt'
snapshot 'C:\Varnolt'
before="$shot"
wine_run 120 'C:\Varnolt\uninstall.exe' /S || fail "uninstall.exe did not start its copy"
probe '' 'Running.NoUninstallerLeft'
unchanged 'C:\Varnolt' "$before" "by an uninstall while Varnolt ran"
uninstall_status "$drive_c/Varnolt/uninstall.exe" 'C:\Varnolt'
status=$?
[ $status -eq 2 ] || fail "the uninstaller ended with $status while Varnolt ran"
unchanged 'C:\Varnolt' "$before" "by an uninstall while Varnolt ran"
echo "-- on the pages: Retry and Cancel; Cancel changes nothing"
waiting_copy "$drive_c/Varnolt/uninstall.exe"
VARNOLT_UNINSTALL='C:\waiting\uninstall.exe _?=C:\Varnolt' probe '' 'Setup.UninstallWhileRunningOffersRetryAndCancel'
unchanged 'C:\Varnolt' "$before" "by an uninstall on the pages while Varnolt ran"
probe 'C:\Varnolt' 'Installed.*:-Installed.ProgramOpens*'
stop_program
install 'again after the refused uninstall'
probe 'C:\Varnolt' 'Installed.*'

echo "== uninstallers given someone else's folder"
foreign "$drive_c/Unpacked" Varnolt.exe LICENSE README.txt
foreign "$drive_c/Varnolt2" Varnolt.exe LICENSE
cp "$drive_c/Varnolt/uninstall.exe" "$drive_c/Unpacked/uninstall.exe" || fail "no C:\\Varnolt\\uninstall.exe"
plant "$drive_c/Unpacked/uninstall.exe"
snapshot 'C:\Varnolt'
before="$shot"
wine_run 120 'C:\Unpacked\uninstall.exe' /S || fail "the copied uninstall.exe did not start its copy"
probe '' 'Running.NoUninstallerLeft'
for folder in 'C:\Unpacked' 'C:\Varnolt2' 'C:\'; do
    uninstall_status "$drive_c/Unpacked/uninstall.exe" "$folder"
    status=$?
    [ $status -eq 2 ] || fail "the uninstaller given $folder ended with $status"
done
untouched "$drive_c/Unpacked" "by an uninstaller copied there"
untouched "$drive_c/Varnolt2" "by an uninstaller given that folder"
unchanged 'C:\Varnolt' "$before" "by an uninstaller given another folder"

echo "-- its own folder in another spelling removes the installation"
uninstall_status "$drive_c/Varnolt/uninstall.exe" 'c:\VARNOLT\' || fail "the uninstaller ended with $?"
probe 'C:\Varnolt' 'Removed.*'
[ ! -e "$drive_c/Varnolt" ] || fail "C:\\Varnolt is left: $(ls -A "$drive_c/Varnolt")"
echo "-- with nothing installed"
uninstall_status "$drive_c/Unpacked/uninstall.exe" 'C:\Unpacked'
status=$?
[ $status -eq 2 ] || fail "the uninstaller ended with $status with nothing installed"
untouched "$drive_c/Unpacked" "by an uninstaller with nothing installed"

# The registered folder into $installed, "" when none is. Wine's reg prints
# its errors on standard output and ends with 1 both when the key or value is
# not there and when Wine could not start it at all ("Application could not be
# started"): only its own words for a missing key or value count as none.
read_registration() {
    local out status
    out="$(wine_run 60 reg query "HKLM\\$uninstall_key" /v InstallLocation)"
    status=$?
    out="$(printf '%s' "$out" | tr -d '\r' | sed '/^$/d')"
    installed=""
    case $status in
    0)
        installed="$(printf '%s\n' "$out" | sed -n 's/^ *InstallLocation *REG_SZ *//p')"
        [ -n "$installed" ] || fail "reg query found the registration but read no InstallLocation: $out"
        ;;
    1)
        case "$out" in
        'reg: Unable to find the specified registry key' | 'reg: Unable to find the specified registry value') ;;
        *) fail "reg query of the registration ended with 1 without saying it is not there: $out" ;;
        esac
        ;;
    *) fail "reg query of the registration ended with $status: $out" ;;
    esac
}
# Every file on C: that holds Varnolt's files, into $work/found: by its name
# (Varnolt.exe, the link Varnolt.lnk, a file moved aside, NAME.removing), or
# by its bytes, under any name (Varnolt.exe, LICENSE and uninstall.exe as the
# installer writes them or age() leaves them: a LICENSE or uninstall.exe that
# is someone else's has other bytes). The files the test planted are left out
# while their bytes are as planted. Nothing on C: is left out: not Wine's own
# folders (Setup must write nothing there), nor the temporary folders (a
# Setup or uninstaller that ended leaves nothing of Varnolt's there either).
find_varnolts_files() {
    local size hash path sizes=()
    while read -r size hash; do
        sizes+=(-o -size "${size}c")
    done <"$ours"
    find "$drive_c" ! -type d \( -iname varnolt.exe -o -iname varnolt.lnk -o -iname '*.removing' \
        "${sizes[@]}" \) -print0 >"$work/candidates" || fail "find on C: ended with $?"
    : >"$work/found" || fail "could not write $work/found"
    while IFS= read -r -d '' path; do
        size="$(stat -c %s -- "$path")" && hash="$(sha256sum <"$path")" || fail "could not read $path"
        hash="${hash%% *}"
        if ! grep -qx "$size $hash" "$ours"; then
            case "${path##*/}" in
            [Vv][Aa][Rr][Nn][Oo][Ll][Tt].[Ee][Xx][Ee] | [Vv][Aa][Rr][Nn][Oo][Ll][Tt].[Ll][Nn][Kk] | *.[Rr][Ee][Mm][Oo][Vv][Ii][Nn][Gg]) ;;
            *) continue ;; # of another program's size, not its bytes
            esac
        fi
        grep -qxF "$hash  $path" "$planted" && continue
        printf '%s\n' "$path" >>"$work/found" || fail "could not write $work/found"
    done <"$work/candidates"
}
# The one property of every row: one installation registered and complete
# (its three files, the one link to its Varnolt.exe), or none at all; and no
# other file on C: is Varnolt's, nor a file moved aside.
whole() { # whole WHEN
    local folder path
    read_registration
    if [ -n "$installed" ]; then
        probe "$installed" 'Installed.ProgramAndLicenceInItsFolder:Installed.StartMenuShortcutStartsTheProgram:Installed.OneInstallation'
        folder="$(on_c "$installed")"
    else
        probe "" 'Removed.*'
        folder=""
    fi
    find_varnolts_files
    while IFS= read -r path; do
        case "$path" in
        "$folder/Varnolt.exe" | "$folder/LICENSE" | "$folder/uninstall.exe" | "$start_menu/Varnolt.lnk")
            [ -n "$folder" ] && continue ;;
        esac
        fail "Varnolt's file ${path#"$drive_c/"} is on C: $1, outside the installation registered (${installed:-none})"
    done <"$work/found"
    echo "   whole $1: ${installed:-none installed}; $(wc -l <"$work/found") of Varnolt's files on C:"
}
# A row's machine state: the one installation in FOLDER, aged, nothing else of
# Varnolt's on the machine.
fresh() { # fresh WINDOWS_DIR
    read_registration
    if [ -n "$installed" ]; then
        uninstall_status "$(on_c "$installed")/uninstall.exe" "$installed" || fail "could not reset: uninstall ended with $?"
    fi
    rm -rf "$drive_c/Fresh" "$drive_c/Moved" "$drive_c/Later" "$drive_c/A" "$drive_c/B" "$drive_c/T" \
        "$drive_c/Rolled" "$program_files" "$drive_c/Theirs" || fail "could not clear the rows' folders"
    install "for the next row into $1" "/D=$1"
    age "$1"
    whole "in the fresh state"
}
# Runs the command line exactly as written, from inside Wine, and expects the
# exit code.
run_exactly() { # run_exactly EXIT COMMAND_LINE
    VARNOLT_EXIT="$1" VARNOLT_RUN="$2" probe '' 'Setup.SilentRunEndsWith'
    settle "$2"
}

echo "== a registration that names someone else's folder in one value alone"
# InstallLocation, or UninstallString, edited to name C:\Theirs\Varnolt, which
# holds another program's LICENSE and uninstall.exe, or every value naming
# C:\Theirs (a folder not called Varnolt, with a LICENSE of theirs): no run
# takes either folder for Varnolt's, nor the link for the installation's.
# Setup into that folder, the registered one, a new one, and the uninstaller
# each refuse, and change nothing.
fresh 'C:\Fresh\Varnolt'
snapshot 'C:\Fresh\Varnolt'
before="$shot"
foreign "$drive_c/Theirs/Varnolt" LICENSE
cp "$drive_c/windows/system32/hostname.exe" "$drive_c/Theirs/Varnolt/uninstall.exe" || fail "no hostname.exe to copy"
plant "$drive_c/Theirs/Varnolt/uninstall.exe"
(cd "$drive_c/Theirs/Varnolt" && sha256sum -- uninstall.exe LICENSE) >"$drive_c/Theirs/Varnolt.sha256" ||
    fail "could not record C:\\Theirs\\Varnolt"
waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
foreign "$drive_c/Theirs" LICENSE
# Each row: the values edited (VALUE|EDITED|AS SETUP WROTE IT, split by ;).
# The last names a folder that is not called Varnolt in every value.
while IFS= read -r edits; do
    echo "-- edited: $edits"
    IFS=';' read -ra edit <<<"$edits"
    for one in "${edit[@]}"; do
        IFS='|' read -r value edited was <<<"$one"
        wine_run 60 reg add "HKLM\\$uninstall_key" /v "$value" /d "$edited" /f ||
            fail "could not edit $value: reg add ended with $?"
    done
    for run in "$VARNOLT_SETUP /S" "$VARNOLT_SETUP /S /D=C:\\Theirs" "$VARNOLT_SETUP /S /D=C:\\Fresh" \
        "$VARNOLT_SETUP /S /D=C:\\Moved" 'C:\waiting\uninstall.exe /S _?=C:\Fresh\Varnolt'; do
        echo "-- $run"
        run_exactly 2 "$run"
        untouched "$drive_c/Theirs/Varnolt" "by $run"
        untouched "$drive_c/Theirs" "by $run"
        [ ! -e "$drive_c/Moved" ] || fail "C:\\Moved is left by a refused install: $(ls -AR "$drive_c/Moved")"
    done
    for one in "${edit[@]}"; do
        IFS='|' read -r value edited was <<<"$one"
        wine_run 60 reg add "HKLM\\$uninstall_key" /v "$value" /d "$was" /f ||
            fail "could not put $value back: reg add ended with $?"
    done
    unchanged 'C:\Fresh\Varnolt' "$before" "by the runs that found the registration edited"
done <<'EOF4'
InstallLocation|C:\Theirs\Varnolt|C:\Fresh\Varnolt
UninstallString|"C:\Theirs\Varnolt\uninstall.exe"|"C:\Fresh\Varnolt\uninstall.exe"
InstallLocation|C:\Theirs|C:\Fresh\Varnolt;UninstallString|"C:\Theirs\uninstall.exe"|"C:\Fresh\Varnolt\uninstall.exe";QuietUninstallString|"C:\Theirs\uninstall.exe" /S|"C:\Fresh\Varnolt\uninstall.exe" /S;DisplayIcon|C:\Theirs\Varnolt.exe,0|C:\Fresh\Varnolt\Varnolt.exe,0
EOF4
rm -rf "$drive_c/Theirs" "$drive_c/Theirs.sha256" || fail "could not remove C:\\Theirs"
whole "after the runs that found the registration edited"

echo "== each file held open in each sharing mode"
fresh 'C:\Fresh\Varnolt'
snapshot 'C:\Fresh\Varnolt'
before="$shot"
waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
for run in "$VARNOLT_SETUP /S" "$VARNOLT_SETUP /S /D=C:\\Moved" 'C:\waiting\uninstall.exe /S _?=C:\Fresh\Varnolt'; do
    echo "-- $run"
    VARNOLT_HOLD_DIR='C:\Fresh\Varnolt' VARNOLT_RUN="$run" probe '' 'Held.EveryFileInEverySharingModeStopsTheRun'
    settle "$run"
    unchanged 'C:\Fresh\Varnolt' "$before" "by $run while a file was held"
    [ ! -e "$drive_c/Moved" ] || fail "C:\\Moved is left by a refused install: $(ls -AR "$drive_c/Moved")"
    whole "after $run while a file was held"
done

echo "== a second Setup on its pages while the first is open"
snapshot 'C:\Fresh\Varnolt'
before="$shot"
probe '' 'Setup.SecondSetupSaysAnotherIsRunning'
settle "two Setups on their pages"
unchanged 'C:\Fresh\Varnolt' "$before" "by two Setups left on their pages"
whole "after two Setups on their pages"

echo "== Setup and the uninstaller in the system's language"
# German on a German system; English on an English one and on any other.
locales="$work/locales"
mkdir -p "$locales" || fail "could not make $locales"
for locale in de_DE ru_RU; do
    localedef -i "$locale" -f UTF-8 "$locales/$locale.UTF-8" ||
        fail "localedef made no $locale.UTF-8 (status $?)"
done
snapshot 'C:\Fresh\Varnolt'
before="$shot"
for row in C:English de_DE.UTF-8:German ru_RU.UTF-8:English; do
    locale="${row%%:*}" language="${row#*:}"
    echo "-- $locale: $language"
    waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
    # For Wine only: set in this shell, the locale would be looked for
    # without LOCPATH.
    in_locale=(env "LC_ALL=$locale" "LOCPATH=$locales")
    VARNOLT_LANGUAGE="$language" VARNOLT_UNINSTALL='C:\waiting\uninstall.exe _?=C:\Fresh\Varnolt' \
        VARNOLT_UNUSABLE="$VARNOLT_SETUP /D=relative\\folder" probe '' 'Language.PagesAndBoxesSpeakIt'
    in_locale=()
    settle "Setup's pages in $locale"
    unchanged 'C:\Fresh\Varnolt' "$before" "by Setup's pages in $locale"
    whole "after Setup's pages in $locale"
done

echo "== an uninstaller open on its first page while Setup runs, then finished"
waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
VARNOLT_UNINSTALL='C:\waiting\uninstall.exe _?=C:\Fresh\Varnolt' VARNOLT_RUN="$VARNOLT_SETUP /S /D=C:\\Later" \
    probe '' 'Setup.UninstallerOpenOnItsFirstPageWhileSetupRuns'
settle "the uninstaller's pages"
[ ! -e "$drive_c/Later" ] || fail "Setup wrote C:\\Later while the uninstaller was open"
read_registration
[ -z "$installed" ] || fail "still registered after the uninstall: $installed"
whole "after the uninstaller and Setup"

echo "== two Setups started together"
wine_run 120 "$setup" /S '/D=C:\A' &
first=$!
wine_run 120 "$setup" /S '/D=C:\B' &
second=$!
wait $first
first=$?
wait $second
second=$?
settle "two Setups"
echo "   exit codes $first and $second"
[ $first -eq 0 ] || [ $second -eq 0 ] || fail "neither Setup installed"
[ $first -eq 0 ] || [ $first -eq 2 ] || fail "the first Setup ended with $first"
[ $second -eq 0 ] || [ $second -eq 2 ] || fail "the second Setup ended with $second"
read_registration
[ -n "$installed" ] || fail "none registered after two Setups"
whole "after two Setups"

echo "== a folder spelled another way is the folder it names"
# Each row: the exact /D=, the folder it must give (or - for refused).
while IFS='|' read -r argument folder; do
    echo "-- /D=$argument"
    read_registration
snapshot "$installed"
before="$shot"
    if [ "$folder" = - ]; then
        run_exactly 2 "$VARNOLT_SETUP /S /D=$argument"
        read_registration
unchanged "$installed" "$before" "by a refused /D=$argument"
    else
        run_exactly 0 "$VARNOLT_SETUP /S /D=$argument"
        read_registration
        [ "$installed" = "$folder" ] || fail "/D=$argument registered ${installed:-none}, not $folder"
    fi
    whole "after /D=$argument"
done <<EOF2
C:\\T/Sub|C:\\T\\Sub\\Varnolt
C:/T/Fwd|C:\\T\\Fwd\\Varnolt
C:\\T\\Varnolt.|C:\\T\\Varnolt
C:\\T\\Space |C:\\T\\Space\\Varnolt
C:\\T\\a*b|-
C:\\T\\a<b|-
C:\\T\\a$(printf '\t')b|-
C:\\T\\a$(printf '\001')b|-
C:\\T\\$(printf 'L%.0s' {1..223})|C:\\T\\$(printf 'L%.0s' {1..223})\\Varnolt
C:\\T\\$(printf 'M%.0s' {1..224})|-
C:\\$(printf 'x%.0s' {1..200})\\$(printf 'y%.0s' {1..200})\\$(printf 'z%.0s' {1..200})\\$(printf 'w%.0s' {1..200})\\$(printf 'v%.0s' {1..212})|-
EOF2
[ ! -e "$drive_c/TSub" ] || fail "C:\\TSub was made"
[ ! -e "$drive_c/T/ab" ] || fail "C:\\T\\ab was made for C:\\T\\a*b, C:\\T\\a<b or a control character"
[ ! -e "$drive_c/T/$(printf 'M%.0s' {1..224})" ] || fail "the folder whose Varnolt folder is 237 characters was made"
[ ! -e "$drive_c/T/Varnolt/Varnolt" ] || fail "C:\\T\\Varnolt\\Varnolt was made"
[ ! -e "$drive_c/$(printf 'x%.0s' {1..200})" ] || fail "a part of the 1,019-character folder was made"
echo "-- a short name in front of folders yet to be made, past the limit in long names"
# C:\<100 letters> is there, under a short name; two folders below it are
# not. In long names the folder Varnolt would have 239 characters.
long_name="$(printf 'S%.0s' {1..100})"
mkdir -p "$drive_c/$long_name" || fail "could not make C:\\$long_name"
VARNOLT_SHORT_OF="C:\\$long_name" probe '' 'Spelling.ShortName'
short_name="$(sed -n 's/^short name: //p' "$work/probe.txt")"
case "$short_name" in
C:\\*~*) ;;
*) fail "no short name for C:\\$long_name: $short_name" ;;
esac
read_registration
snapshot "$installed"
before="$shot"
run_exactly 2 "$VARNOLT_SETUP /S /D=$short_name\\$(printf 'y%.0s' {1..125})\\n"
read_registration
unchanged "$installed" "$before" "by a refused short-name /D="
[ -z "$(ls -A "$drive_c/$long_name")" ] || fail "made in C:\\$long_name: $(ls -A "$drive_c/$long_name")"
rm -rf "$drive_c/$long_name" || fail "could not remove C:\\$long_name"
whole "after a short-name /D="

echo "== a step that fails in the middle of an install elsewhere is undone"
# A folder where a file moved aside must go: the earlier installation's
# LICENSE (after its Varnolt.exe has moved), then the Start-menu link (after
# every new file is written).
fresh 'C:\Fresh\Varnolt'
for blocker in "$drive_c/Fresh/Varnolt/LICENSE.removing" "$start_menu/Varnolt.lnk.removing"; do
    echo "-- $blocker a folder"
    snapshot 'C:\Fresh\Varnolt'
    before="$shot"
    mkdir -p "$blocker/in the way" || fail "could not make $blocker"
    wine_run 120 "$setup" /S '/D=C:\Rolled'
    status=$?
    settle "the install with $blocker in the way"
    [ $status -eq 2 ] || fail "the install with $blocker in the way ended with $status"
    rm -rf "$blocker" || fail "could not remove $blocker"
    unchanged 'C:\Fresh\Varnolt' "$before" "by an install that failed half way"
    [ ! -e "$drive_c/Rolled" ] || fail "C:\\Rolled is left: $(ls -AR "$drive_c/Rolled")"
    whole "after an install that failed half way"
done
echo "== someone else's file with the name a file is moved aside to stands in the way, untouched"
# Whose it is no one can tell from its name: not deleted, not replaced; every
# step before it is undone.
for blocker in "$drive_c/Fresh/Varnolt/Varnolt.exe.removing" "$start_menu/Varnolt.lnk.removing"; do
    foreign "$(dirname "$blocker")" "$(basename "$blocker")"
    snapshot 'C:\Fresh\Varnolt'
    before="$shot"
    waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
    for run in "$VARNOLT_SETUP /S" "$VARNOLT_SETUP /S /D=C:\\Moved" 'C:\waiting\uninstall.exe /S _?=C:\Fresh\Varnolt'; do
        echo "-- $(basename "$blocker"), $run"
        run_exactly 2 "$run"
        untouched "$(dirname "$blocker")" "by $run"
        unchanged 'C:\Fresh\Varnolt' "$before" "by $run with $blocker in the way"
        [ ! -e "$drive_c/Moved" ] || fail "C:\\Moved is left by a refused install: $(ls -AR "$drive_c/Moved")"
    done
    rm -f "$blocker" "$(dirname "$blocker").sha256" || fail "could not remove $blocker"
    whole "after someone else's $(basename "$blocker") stood in the way"
done

echo "== the files a run writes opened by another program as they appear, the run failing after"
# Each row: how the files are opened, where the run installs, its exit code.
# Opened for their attributes, the files a run undoes stay (to be deleted)
# until that program lets go, which it does only once the run has ended: in a
# folder the run made, the folder cannot go meanwhile, so the run says so
# (exit code 3) and the next run removes it.
fresh 'C:\Fresh\Varnolt'
for row in 'read C:\Fresh\Varnolt 2' 'read C:\Moved\Varnolt 2' 'attributes C:\Fresh\Varnolt 2' \
    'attributes C:\Moved\Varnolt 3'; do
    read -r access target code <<<"$row"
    echo "-- into $target, opened for $access"
    snapshot 'C:\Fresh\Varnolt'
    before="$shot"
    VARNOLT_EXIT="$code" VARNOLT_WATCH_ACCESS="$access" \
        VARNOLT_WATCH="$target\Varnolt.exe;$target\LICENSE;$target\uninstall.exe" \
        VARNOLT_HOLD='C:\ProgramData\Microsoft\Windows\Start Menu\Programs\Varnolt.lnk' \
        VARNOLT_RUN="$VARNOLT_SETUP /S /D=$target" probe '' 'Held.NewFilesOpenedAsTheyAppearAreUndoneAllTheSame'
    settle "the run watched"
    if [ "$code" = 3 ]; then
        [ -z "$(ls -A "$drive_c/Moved/Varnolt")" ] || fail "left in C:\\Moved\\Varnolt: $(ls -A "$drive_c/Moved/Varnolt")"
        [ -f "$journal" ] || fail "no journal after a run that could not remove C:\\Moved\\Varnolt"
        run_exactly 2 "$VARNOLT_SETUP /S /D=Relative"
        [ ! -e "$journal" ] || fail "the journal is left after the next run"
    fi
    unchanged 'C:\Fresh\Varnolt' "$before" "by a run whose new files were watched"
    [ ! -e "$drive_c/Moved" ] || fail "C:\\Moved is left by an undone install: $(ls -AR "$drive_c/Moved")"
    whole "after a run whose new files were watched"
done

echo "== someone else's file arriving in a new folder after Setup looked stands in the way, untouched"
fresh 'C:\Fresh\Varnolt'
snapshot 'C:\Fresh\Varnolt'
before="$shot"
foreign "$drive_c/Arriving" LICENSE
arrived=""
for attempt in 1 2 3 4 5; do
    VARNOLT_ARRIVE_DIR='C:\Moved\Varnolt' VARNOLT_ARRIVING='C:\Arriving\LICENSE' \
        VARNOLT_RUN="$VARNOLT_SETUP /S /D=C:\\Moved" probe '' 'Held.FileArrivingInTheNewFolderStandsInTheWay'
    settle "the run with a file arriving"
    if grep -qx 'arrived: 1' "$work/probe.txt"; then
        arrived=1
        break
    fi
    echo "   the run wrote its LICENSE first: once more"
    fresh 'C:\Fresh\Varnolt'
    snapshot 'C:\Fresh\Varnolt'
    before="$shot"
done
[ -n "$arrived" ] || fail "the file never arrived before the run wrote its own"
cmp -s "$drive_c/Arriving/LICENSE" "$drive_c/Moved/Varnolt/LICENSE" || fail "the LICENSE that arrived was changed"
[ "$(ls -A "$drive_c/Moved/Varnolt")" = LICENSE ] || fail "left in C:\\Moved\\Varnolt: $(ls -A "$drive_c/Moved/Varnolt")"
unchanged 'C:\Fresh\Varnolt' "$before" "by a run that a file arriving stopped"
plant "$drive_c/Moved/Varnolt/LICENSE"
whole "after a file arrived in the way"
rm -rf "$drive_c/Moved" "$drive_c/Arriving" || fail "could not remove C:\\Moved"

echo "== a journal that cannot be read, or names what is not Varnolt's: refused, nothing changed"
# Each row a journal's records (split by " ; "), made by hand; C:\Theirs holds
# someone else's LICENSE, and LICENSE.removing, of the bytes SUM. Setup and the
# uninstaller each refuse with exit code 2 and change nothing: not the
# journal, not what it names, not the installation. (Acted on, the rows would
# delete a file of theirs, remove an empty folder, write a value, or take the
# journal away.)
fresh 'C:\Fresh\Varnolt'
snapshot 'C:\Fresh\Varnolt'
before="$shot"
waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
foreign "$drive_c/Theirs" LICENSE
cp "$drive_c/Theirs/LICENSE" "$drive_c/Theirs/LICENSE.removing" && plant "$drive_c/Theirs/LICENSE.removing" &&
    (cd "$drive_c/Theirs" && sha256sum -- LICENSE LICENSE.removing) >"$drive_c/Theirs.sha256" ||
    fail "could not make C:\\Theirs"
mkdir -p "$drive_c/Empty" || fail "could not make C:\\Empty"
their_sum="$(python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); print("%d:%08X" % (len(d), zlib.crc32(d)))' \
    "$drive_c/Theirs/LICENSE")" || fail "could not sum C:\\Theirs\\LICENSE"
while IFS= read -r text; do
    echo "-- $text"
    mkdir -p "$(dirname "$journal")" &&
        printf '%s\n' "${text//SUM/$their_sum}" | sed 's/ ; /\r\n/g; s/$/\r/; s/ LF /\n/g' |
        iconv -f UTF-8 -t UTF-16LE >"$journal" ||
        fail "could not write the journal"
    journal_sum="$(sha256sum <"$journal")"
    for run in "$VARNOLT_SETUP /S" 'C:\waiting\uninstall.exe /S _?=C:\Fresh\Varnolt'; do
        run_exactly 2 "$run"
        [ "$(sha256sum <"$journal")" = "$journal_sum" ] || fail "$run changed the journal"
        untouched "$drive_c/Theirs" "by $run with a journal naming them"
        [ -d "$drive_c/Empty" ] || fail "$run removed C:\\Empty"
        unchanged 'C:\Fresh\Varnolt' "$before" "by $run with a journal it refuses"
    done
done <<'EOF3'
Varnolt journal 2 ; commit
Varnolt journal 1 ; move|C:\Fresh\Varnolt\LICENSE
Varnolt journal 1 ; make|C:\Theirs\LICENSE ; made|C:\Theirs\LICENSE|SUM
Varnolt journal 1 ; aside|C:\Theirs\LICENSE|SUM ; commit
Varnolt journal 1 ; dir|C:\|C:\Empty
Varnolt journal 1 ; reg|Comments|Str|1|theirs
Varnolt journal 1 ; aside|C:\Fresh\Varnolt\LICENSE
Varnolt journal 1 ; make|C:\Fresh\Varnolt\LICENSE LF aside|C:\Theirs\LICENSE|SUM ; commit
EOF3
rm -f "$journal" && rmdir "$(dirname "$journal")" || fail "could not remove the journal"
echo "-- a journal naming folders to be made, none of them this run's: acted on, none removed"
mkdir -p "$drive_c/Empty/Sub" || fail "could not make C:\\Empty\\Sub"
mkdir -p "$(dirname "$journal")" &&
    printf 'Varnolt journal 1\r\ndir|C:\\Empty|C:\\Empty\\Sub\\Varnolt\r\n' |
    iconv -f UTF-8 -t UTF-16LE >"$journal" || fail "could not write the journal"
run_exactly 2 "$VARNOLT_SETUP /S /D=Relative"
[ -d "$drive_c/Empty/Sub" ] || fail "a folder the journal did not make was removed"
[ ! -e "$journal" ] || fail "the journal is left"
rm -rf "$drive_c/Theirs" "$drive_c/Theirs.sha256" "$drive_c/Empty" || fail "could not remove C:\\Theirs"
whole "after the journals refused"
echo "-- a journal whose undo someone else's file stands in the way of: exit code 3, kept, done once it is gone"
# As a run ended by force just after moving LICENSE aside leaves it, but for
# a file of someone else's since put where LICENSE was.
licence_sum="$(python3 -c 'import sys, zlib; d = open(sys.argv[1], "rb").read(); print("%d:%08X" % (len(d), zlib.crc32(d)))' \
    "$drive_c/Fresh/Varnolt/LICENSE")" || fail "could not sum the LICENSE"
mv "$drive_c/Fresh/Varnolt/LICENSE" "$drive_c/Fresh/Varnolt/LICENSE.removing" || fail "could not move LICENSE aside"
foreign "$drive_c/Fresh/Varnolt" LICENSE
mkdir -p "$(dirname "$journal")" &&
    printf 'Varnolt journal 1\r\naside|C:\\Fresh\\Varnolt\\LICENSE|%s\r\n' "$licence_sum" |
    iconv -f UTF-8 -t UTF-16LE >"$journal" || fail "could not write the journal"
journal_sum="$(sha256sum <"$journal")"
run_exactly 3 "$VARNOLT_SETUP /S"
[ "$(sha256sum <"$journal")" = "$journal_sum" ] || fail "the run that could not undo the journal changed it"
untouched "$drive_c/Fresh/Varnolt" "by a run that could not undo the journal"
rm -f "$drive_c/Fresh/Varnolt/LICENSE" "$drive_c/Fresh/Varnolt.sha256" || fail "could not remove their LICENSE"
run_exactly 2 "$VARNOLT_SETUP /S /D=Relative"
[ ! -e "$journal" ] || fail "the journal is left once nothing stood in the way"
unchanged 'C:\Fresh\Varnolt' "$before" "by the journal's undo, once nothing stood in its way"
whole "after a journal's undo that waited"

echo "== a run ended by force at each step, then the next runs"
# Each kind of run (an update in place, an install elsewhere, a fresh install,
# an uninstall) is ended by force (wineserver -k, which closes its handles as a
# kill does) once its journal holds record N, for every N it writes, until a
# run ends before it gets there. Setup goes on for a moment before the kill
# lands: the log names the record it had reached. The next run, refused for
# its folder, first acts on the journal: before the commit record the machine
# is as it was, after it the installation asked for (or none, uninstalled);
# the journal is gone. Then Setup /S installs, exit code 0, and each time the
# machine is whole.
kill_at_record="$(dirname "$(realpath "${BASH_SOURCE[0]}")")/kill_at_record.py"
# A run ended by force cannot clear its working folder in the temporary
# folder (NSIS's $PLUGINSDIR, where it makes the new files before placing
# them): the one place where it leaves Varnolt's files. Said in the log and
# cleared, so that whole() holds everywhere else.
clear_working_folders() {
    local left
    for left in "$drive_c"/users/*/Temp/ns*.tmp; do
        [ -e "$left" ] || continue
        echo "   left by the run ended by force in its working folder ${left#"$drive_c/"}: $(cd "$left" && find . ! -type d | tr '\n' ' ')"
        rm -rf "$left" || fail "could not remove $left"
    done
}
# The state a row starts from: C:\Fresh\Varnolt installed and aged, or (fresh)
# none installed; C:\Moved not there.
row_state() { # row_state KIND
    read_registration
    if [ "$1" = fresh ]; then
        if [ -n "$installed" ]; then
            # The folder may hold a space (Program Files): Wine would quote
            # it whole as an argument, and _?= is then not seen.
            waiting_copy "$(on_c "$installed")/uninstall.exe"
            run_exactly 0 "C:\\waiting\\uninstall.exe /S _?=$installed"
        fi
    elif [ "$installed" != 'C:\Fresh\Varnolt' ]; then
        install "for the next row into C:\\Fresh\\Varnolt" '/D=C:\Fresh'
        age 'C:\Fresh\Varnolt'
    else
        age 'C:\Fresh\Varnolt'
    fi
    rm -rf "$drive_c/Moved" || fail "could not remove C:\\Moved"
    settle "the row's state"
}
for kind in in-place elsewhere fresh uninstall; do
    row_state "$kind"
    whole "before the $kind rows"
    record=1
    while :; do
        echo "-- $kind, ended once its journal holds record $record"
        row_state "$kind"
        before=""
        if [ "$kind" != fresh ]; then
            snapshot 'C:\Fresh\Varnolt'
            before="$shot"
        fi
        case "$kind" in
        in-place) wine_run 120 "$setup" /S & ;;
        elsewhere | fresh) wine_run 120 "$setup" /S '/D=C:\Moved' & ;;
        uninstall)
            waiting_copy "$drive_c/Fresh/Varnolt/uninstall.exe"
            wine_run 120 'C:\waiting\uninstall.exe' /S '_?=C:\Fresh\Varnolt' &
            ;;
        esac
        runner=$!
        python3 "$kill_at_record" "$journal" "$record" "$wineserver" "$runner"
        killed=$?
        wait $runner
        status=$?
        settle "the $kind run ended by force"
        [ $killed -eq 0 ] || [ $killed -eq 1 ] || fail "could not end the $kind run at record $record"
        if [ $killed -eq 1 ]; then
            # It ended before that record: every record before was a row.
            [ $status -eq 0 ] || fail "the $kind run, not ended, ended with $status"
            [ $record -gt 1 ] || fail "the $kind run wrote no journal"
            [ ! -e "$journal" ] || fail "a $kind run that ended left its journal"
            whole "after a $kind run not ended"
            break
        fi
        clear_working_folders
        committed=1
        if [ -f "$journal" ]; then
            committed=""
            text="$(iconv -f UTF-16LE -t UTF-8 "$journal" | tr -d '\r')" || fail "could not read the journal"
            printf '%s\n' "$text" | grep -qx commit && committed=1
            echo "   the journal, $(printf '%s\n' "$text" | wc -l) lines, ends: $(printf '%s\n' "$text" | tail -n 1)"
        else
            # The kill landed once the run had cleaned up: it was whole.
            echo "   the kill landed after the run had deleted its journal (exit code $status)"
        fi
        run_exactly 2 "$VARNOLT_SETUP /S /D=Relative"
        [ ! -e "$journal" ] || fail "the journal is left after the next run: $(iconv -f UTF-16LE -t UTF-8 "$journal")"
        read_registration
        case "$kind $committed" in
        "fresh ") [ -z "$installed" ] || fail "a fresh install undone left $installed registered" ;;
        "uninstall 1") [ -z "$installed" ] || fail "an uninstall committed left $installed registered" ;;
        "elsewhere 1" | "fresh 1")
            [ "$installed" = 'C:\Moved\Varnolt' ] || fail "an install committed left ${installed:-none} registered" ;;
        "in-place 1")
            [ "$installed" = 'C:\Fresh\Varnolt' ] || fail "an update committed left ${installed:-none} registered"
            ! cmp -s "$drive_c/Fresh/Varnolt/Varnolt.exe" "$work/Varnolt.exe.aged" ||
                fail "an update committed left the earlier program" ;;
        *) unchanged 'C:\Fresh\Varnolt' "$before" "by a $kind run ended at record $record, then the next" ;;
        esac
        if [ "$installed" != 'C:\Moved\Varnolt' ]; then
            [ ! -e "$drive_c/Moved/Varnolt" ] || fail "C:\\Moved\\Varnolt is left: $(ls -A "$drive_c/Moved/Varnolt")"
        fi
        whole "after a $kind run ended at record $record and the next"
        install "after it"
        whole "after a $kind run ended at record $record, the next, and an install"
        record=$((record + 1))
    done
done
echo "installed, reinstalled, ran and uninstalled, in every state tried; someone else's files untouched"

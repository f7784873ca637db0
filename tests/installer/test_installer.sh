#!/usr/bin/env bash
# The win64 installer end to end, in a fresh Wine prefix of its own, all silent:
#   1. install: the probe looks at what it left and starts the program;
#   2. install again into another folder: the first installation is gone, one
#      entry under Apps & features remains, a photo already in the new folder
#      is neither touched nor counted; uninstall: the photo stays;
#   3. install into a folder holding another program's LICENSE and
#      uninstall.exe and a photo: Varnolt goes into a folder of its own inside
#      it; uninstall: those files are untouched;
#   4. a folder Varnolt that holds another LICENSE is refused, untouched.
# Every wait is bounded.
#   test_installer.sh SETUP.EXE PROBE.EXE PREFIX
set -uo pipefail
setup="$1" probe="$2" prefix="$3"
if [ ! -f "$setup" ]; then
    echo "no $setup: scripts/package.sh makes it"
    exit 77 # skipped
fi

export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
trap 'timeout 30 "$wineserver" -k 2>/dev/null; rm -rf "$prefix"' EXIT

fail() { echo "FAILED: $*"; exit 1; }
# Waits for every process in the prefix to end: an NSIS uninstaller copies
# itself to the temporary folder, starts the copy and returns at once.
settle() { timeout 120 "$wineserver" -w || fail "Wine processes still running after 120 s ($1)"; }
# probe WINDOWS_DIR FILTER: the probe's tests on the installation in that folder.
probe() {
    VARNOLT_INSTALL_DIR="$1" timeout 300 "$wine" "$probe" --gtest_filter="$2" ||
        fail "the probe ($2) on $1"
}
install() { # install WHAT ARGS...
    local what="$1"
    shift
    echo "== silent install $what"
    timeout 120 "$wine" "$setup" /S "$@" || fail "the installer ($what) ended with $?"
    settle "install $what"
}
uninstall() { # uninstall WINDOWS_DIR
    echo "== silent uninstall from $1"
    local uninstaller="$drive_c/${1#C:\\}/uninstall.exe"
    uninstaller="${uninstaller//\\//}"
    [ -f "$uninstaller" ] || fail "no uninstaller at $uninstaller"
    timeout 120 "$wine" "$uninstaller" /S || fail "the uninstaller ended with $?"
    settle "uninstall from $1"
    probe "$1" 'Removed.*'
}
# Someone else's files, and their checksums to compare with later.
foreign() { # foreign FOLDER NAME...
    local folder="$1" name
    shift
    mkdir -p "$folder"
    for name in "$@"; do
        head -c $((100000 + RANDOM)) /dev/urandom >"$folder/$name"
    done
    (cd "$folder" && sha256sum -- "$@") >"$folder.sha256"
}
untouched() { # untouched FOLDER WHEN
    (cd "$1" && sha256sum --quiet -c "$1.sha256") || fail "someone else's files in $1 changed $2"
}

rm -rf "$prefix"
mkdir -p "$prefix"
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot"
settle wineboot
drive_c="$prefix/drive_c"
program_files="$drive_c/Program Files/Varnolt"

install "into Program Files"
probe "" 'Installed.*'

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
uninstall 'C:\Shared\Varnolt'
untouched "$drive_c/Shared" "by the uninstall"
[ ! -e "$drive_c/Shared/Varnolt" ] || fail "C:\\Shared\\Varnolt is left"

echo "== a folder with someone else's LICENSE is refused"
foreign "$drive_c/Other/Varnolt" LICENSE
timeout 120 "$wine" "$setup" /S '/D=C:\Other\Varnolt'
status=$?
settle refused
[ $status -ne 0 ] || fail "the installer took C:\\Other\\Varnolt, which holds another LICENSE"
untouched "$drive_c/Other/Varnolt" "by the refused install"
[ "$(ls -A "$drive_c/Other/Varnolt")" = LICENSE ] || fail "written into C:\\Other\\Varnolt: $(ls -A "$drive_c/Other/Varnolt")"
echo "installed, reinstalled, ran and uninstalled silently; someone else's files untouched"

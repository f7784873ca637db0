#!/usr/bin/env bash
# The win64 installer end to end, in a fresh Wine prefix of its own: silent
# install, then the probe looks at what it left and starts the program; silent
# uninstall, then the probe finds nothing left. Every wait is bounded.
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

rm -rf "$prefix"
mkdir -p "$prefix"
timeout 300 "$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot"
settle wineboot

echo "== silent install"
timeout 120 "$wine" "$setup" /S || fail "the installer ended with $?"
settle install
timeout 300 "$wine" "$probe" --gtest_filter='Installed.*' || fail "after the install"

echo "== silent uninstall"
uninstaller="$(WINEPREFIX="$prefix" timeout 60 "$wine" winepath -u 'C:\Program Files\Varnolt\uninstall.exe' 2>/dev/null)"
[ -f "$uninstaller" ] || fail "no uninstaller at $uninstaller"
timeout 120 "$wine" "$uninstaller" /S || fail "the uninstaller ended with $?"
settle uninstall
timeout 300 "$wine" "$probe" --gtest_filter='Removed.*' || fail "after the uninstall"
echo "installed, ran and uninstalled silently"

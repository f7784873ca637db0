#!/usr/bin/env bash
# The programs as shipped in dist/ keep their hardening:
#   the Debian package's: PIE, -fstack-protector-strong, _FORTIFY_SOURCE, full
#     RELRO and immediate binding (hardening-check, from devscripts);
#   both Windows programs (from the zips; the installers carry the same files):
#     ASLR (DYNAMIC_BASE and a .reloc section) and DEP (NX_COMPAT), the 64-bit
#     one HIGH_ENTROPY_VA as well (objdump -p and -h of MinGW's binutils).
#   check_hardening.sh DIST
set -uo pipefail
dist="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAILED: $*"; failed=1; }

deb=("$dist"/varnolt_*_amd64.deb)
if [ -f "${deb[0]}" ] && dpkg-deb -x "${deb[0]}" "$work/deb"; then
    echo "== ${deb[0]##*/}: usr/bin/Varnolt"
    report="$(hardening-check "$work/deb/usr/bin/Varnolt")"
    echo "$report"
    # These five; bookworm's compilers do not add stack clash or control flow
    # protection by default, which hardening-check reports too.
    for check in "Position Independent Executable" "Stack protected" "Fortify Source functions" \
        "Read-only relocations" "Immediate binding"; do
        grep -q "^ $check: yes" <<<"$report" || fail "hardening-check: $check is not yes"
    done
else
    fail "no Debian package in $dist"
fi

for arch in win64 win32; do
    zip=("$dist"/Varnolt-*-"$arch".zip)
    exe="$work/$arch.exe"
    objdump=x86_64-w64-mingw32-objdump
    wanted=(DYNAMIC_BASE NX_COMPAT HIGH_ENTROPY_VA)
    if [ "$arch" = win32 ]; then
        objdump=i686-w64-mingw32-objdump
        wanted=(DYNAMIC_BASE NX_COMPAT)
    fi
    echo "== ${zip[0]##*/}: Varnolt.exe"
    if ! [ -f "${zip[0]}" ] || ! unzip -p "${zip[0]}" '*/Varnolt.exe' >"$exe" || ! [ -s "$exe" ]; then
        fail "no Varnolt.exe in a $arch zip in $dist"
        continue
    fi
    headers="$("$objdump" -p "$exe")" || { fail "$objdump -p $arch"; continue; }
    grep -E '^DllCharacteristics' <<<"$headers"
    for flag in "${wanted[@]}"; do
        # objdump names each flag that is set on a line of its own.
        grep -qE "^[[:space:]]+$flag\$" <<<"$headers" && echo "  $flag: yes" ||
            fail "$arch Varnolt.exe lacks $flag"
    done
    # Without relocations Windows cannot move the program, DYNAMIC_BASE or not.
    "$objdump" -h "$exe" | grep -qE '^[[:space:]]*[0-9]+[[:space:]]+\.reloc[[:space:]]' &&
        echo "  .reloc section: yes" || fail "$arch Varnolt.exe has no .reloc section"
done
exit $failed

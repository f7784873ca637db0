#!/usr/bin/env bash
# One check of the Debian package in dist/, on the package as built and on its
# files as dpkg-deb extracts them:
#   check_deb.sh lintian|desktop|appstream|installed_size DEB WORKDIR
#   check_deb.sh runs DEB WORKDIR STANDIN_DIR PLUGIN_DIR
set -uo pipefail
check="$1" deb="$2" work="$3"
if [ ! -f "$deb" ]; then
    # Nothing to judge is a failure, never a pass: the test command packages first.
    echo "FAILED: no $deb: scripts/package.sh makes it"
    exit 1
fi
fail() { echo "FAILED: $*"; exit 1; }

rm -rf "$work"
mkdir -p "$work"
dpkg-deb -x "$deb" "$work/root" || fail "dpkg-deb -x"
root="$work/root"

case "$check" in
lintian)
    # Errors and warnings fail; information and the overrides are shown.
    lintian --fail-on error,warning --display-info --show-overrides "$deb"
    ;;
desktop)
    out="$(desktop-file-validate "$root"/usr/share/applications/*.desktop 2>&1)" ||
        fail "desktop-file-validate: $out"
    [ -z "$out" ] || fail "desktop-file-validate printed: $out"
    echo "desktop-file-validate: nothing to say"
    ;;
appstream)
    appstreamcli validate --no-net "$root"/usr/share/metainfo/*.metainfo.xml
    ;;
installed_size)
    # What dpkg-gencontrol, the tool a Debian build counts with, says of the
    # same files: it walks the tree and never asks the file system for a
    # folder's size.
    mkdir -p "$work/debian"
    printf 'Source: varnolt\nMaintainer: A <a@example.org>\n\nPackage: varnolt\nArchitecture: any\nDescription: d\n d\n' \
        >"$work/debian/control"
    printf 'varnolt (1.0.0) unstable; urgency=medium\n\n  * d\n\n -- A <a@example.org>  Thu, 01 Jan 2026 12:00:00 +0000\n' \
        >"$work/debian/changelog"
    expected="$(cd "$work" && dpkg-gencontrol -O -Proot | sed -n 's/^Installed-Size: //p')"
    [ -n "$expected" ] || fail "dpkg-gencontrol gave no Installed-Size"
    said="$(dpkg-deb -f "$deb" Installed-Size)" || fail "dpkg-deb -f"
    [ "$said" = "$expected" ] ||
        fail "Installed-Size is $said KiB; dpkg-gencontrol counts $expected KiB for the files it holds"
    echo "Installed-Size $said KiB, as dpkg-gencontrol counts the files it holds"
    ;;
runs)
    standin="$4" plugins="$5"
    program="$root/usr/bin/Varnolt"
    [ -x "$program" ] || fail "no usr/bin/Varnolt in the package"
    # The packaged program, offscreen, pressed once by the test plugin.
    press() {
        QT_QPA_PLATFORM=offscreen QT_PLUGIN_PATH="$plugins" QT_QPA_GENERIC_PLUGINS=varnolt_press \
            timeout 60 "$program" >"$work/shown" 2>"$work/stderr"
        local status=$?
        [ $status -eq 0 ] || fail "Varnolt ended with status $status: $(cat "$work/stderr")"
    }

    printf 'Active Internet connections (servers and established)\n  tcp  0.0.0.0:22  LISTEN\n' \
        >"$work/expected"
    hex="$(od -An -tx1 -v "$work/expected" | tr -d ' \n')"
    PATH="$standin:$PATH" VARNOLT_STANDIN="--out $hex" press
    cmp -s "$work/expected" "$work/shown" ||
        fail "against the stand-in netstat the box shows: $(cat "$work/shown")"
    echo "against the stand-in netstat: its output, line by line"

    # Docks match the window to its desktop entry by the name the program gives.
    entry="$(basename "$root"/usr/share/applications/*.desktop .desktop)"
    grep -qxF "desktop file name: $entry" "$work/stderr" ||
        fail "the window does not name its desktop entry $entry: $(cat "$work/stderr")"
    echo "the window belongs to the installed desktop entry $entry"

    command -v netstat >/dev/null || fail "no netstat here (package net-tools)"
    # A listening TCP socket and a UDP socket of the test's own, held open
    # while the program runs the real netstat, so there is something known to
    # list; its TCP and UDP selectors must leave out every UNIX socket.
    coproc SOCKETS {
        exec python3 -c '
import socket, sys
tcp = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
tcp.bind(("127.0.0.1", 0)); tcp.listen(1)
udp = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
udp.bind(("127.0.0.1", 0))
print(tcp.getsockname()[1], udp.getsockname()[1], flush=True)
sys.stdin.read()'
    }
    holder=$SOCKETS_PID
    read -r tcp_port udp_port <&"${SOCKETS[0]}" || fail "could not open the test sockets"
    LC_ALL=C press
    exec {SOCKETS[1]}>&- # ends the holder
    wait "$holder" 2>/dev/null
    grep -q '^Active Internet connections' "$work/shown" ||
        fail "against the real netstat the box shows: $(head -5 "$work/shown")"
    grep -Eq "^tcp .* 127\.0\.0\.1:$tcp_port .*LISTEN" "$work/shown" ||
        fail "the real netstat's listening TCP socket 127.0.0.1:$tcp_port is not shown"
    grep -Eq "^udp .* 127\.0\.0\.1:$udp_port " "$work/shown" ||
        fail "the real netstat's UDP socket 127.0.0.1:$udp_port is not shown"
    ! grep -qi 'unix' "$work/shown" ||
        fail "UNIX sockets are shown: $(grep -i -m3 unix "$work/shown")"
    echo "against the real netstat: $(wc -l <"$work/shown") lines, TCP and UDP, no UNIX sockets"
    ;;
*)
    fail "unknown check $check"
    ;;
esac

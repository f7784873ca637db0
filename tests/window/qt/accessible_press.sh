#!/usr/bin/env bash
# The program pressed through AT-SPI on a desktop of its own:
#   accessible_press.sh [--box-open] x11|wayland PROGRAM STANDIN_DIR [SCREENSHOT.png]
# x11 starts a virtual X display, wayland a headless weston; both run the
# program on a private session bus, where accessible_press.py switches
# accessibility on as a screen reader does. With SCREENSHOT, weston takes a
# picture of its desktop after the press. --box-open goes to
# accessible_press.py: presses while the error box is open.
set -uo pipefail
case_option=()
[ "${1:-}" = --box-open ] && { case_option=(--box-open); shift; }
kind="$1" program="$2" standin="$3" screenshot="${4:-}"
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
source "$here/../../../scripts/common.sh"

for tool in dbus-run-session /usr/bin/python3; do
    command -v "$tool" >/dev/null || { echo "FAILED: no $tool (scripts/common.sh installs it)"; exit 1; }
done

runtime="$(mktemp -d)"
chmod 700 "$runtime"
compositor=""
cleanup() {
    stop_virtual_display
    [ -n "$compositor" ] && kill "$compositor" 2>/dev/null && wait "$compositor" 2>/dev/null
    rm -rf "$runtime"
}
trap cleanup EXIT

unset DISPLAY WAYLAND_DISPLAY QT_LINUX_ACCESSIBILITY_ALWAYS_ON AT_SPI_BUS_ADDRESS
export XDG_RUNTIME_DIR="$runtime"
case "$kind" in
x11)
    start_virtual_display || exit 1
    export QT_QPA_PLATFORM=xcb
    ;;
wayland)
    command -v weston >/dev/null || { echo "FAILED: no weston (scripts/common.sh installs it)"; exit 1; }
    socket="varnolt-test-$$"
    debug=()
    [ -n "$screenshot" ] && debug=(--debug)
    weston --backend=headless-backend.so --use-pixman --socket="$socket" --idle-time=0 \
        --width=800 --height=600 "${debug[@]}" >"$runtime/weston.log" 2>&1 &
    compositor=$!
    for _ in $(seq 1 100); do
        [ -S "$runtime/$socket" ] && break
        kill -0 "$compositor" 2>/dev/null || break
        sleep 0.1
    done
    if [ ! -S "$runtime/$socket" ]; then
        echo "FAILED: weston did not start; it said:"
        cat "$runtime/weston.log"
        exit 1
    fi
    export WAYLAND_DISPLAY="$socket" QT_QPA_PLATFORM=wayland
    ;;
*)
    echo "unknown desktop $kind"
    exit 2
    ;;
esac

export VARNOLT_SCREENSHOT="$screenshot"
timeout 120 dbus-run-session -- /usr/bin/python3 "$here/accessible_press.py" "${case_option[@]}" "$program" "$standin"
status=$?
if [ $status -ne 0 ] && [ "$kind" = wayland ]; then
    echo "weston said:"
    cat "$runtime/weston.log"
fi
exit $status

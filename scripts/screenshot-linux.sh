#!/usr/bin/env bash
# Takes docs/linux.png: the Linux window after one press, with a stand-in
# netstat printing German output, on a virtual X display through Qt's xcb
# platform. Uses the build in build/bench-linux (made here when missing).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"
ensure_packages "${LINUX_PACKAGES[@]}" xvfb xauth imagemagick openbox

build="${1:-build/bench-linux}"
cmake --preset linux -B "$build" -DVARNOLT_BENCH=ON >/dev/null
cmake --build "$build" -j2 --target bench_window_qt >/dev/null

trap 'kill "${app_pid:-}" "${wm_pid:-}" 2>/dev/null || true; stop_virtual_display' EXIT
start_virtual_display
# A window manager, when one is installed, adds the frame with the caption.
frame=()
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm_pid=$!
    frame=(-frame)
    sleep 1
fi

caption="Zeige offene UDP / TCP Verbindungen"
VARNOLT_BENCH_LINES="${VARNOLT_SCREENSHOT_LINES:-18}" QT_QPA_PLATFORM=xcb \
    "$build/bench/bin/bench_window_qt" --show-pressed >/dev/null 2>&1 &
app_pid=$!
rm -f docs/linux.png
for _ in $(seq 1 100); do
    # The window shows before the press; give the press time to finish.
    sleep 0.5
    if import -window "$caption" "${frame[@]}" docs/linux.png 2>/dev/null && [ -s docs/linux.png ]; then
        echo "docs/linux.png written"
        exit 0
    fi
done
echo "no window to take a picture of" >&2
exit 1

#!/usr/bin/env bash
# Builds and runs the benchmarks (Linux natively, Windows under Wine) and
# prints their tables. Not part of the tests: the figures need a quiet machine.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"
ensure_packages "${LINUX_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

reps="${1:-5}"
cmake --preset linux -B build/bench-linux -DVARNOLT_BENCH=ON >/dev/null
cmake --build build/bench-linux -j2
cmake --preset win64 -B build/bench-win64 -DVARNOLT_BENCH=ON >/dev/null
cmake --build build/bench-win64 -j2

echo "## Linux, $(date -u +%F)"
build/bench-linux/bench/bin/bench_capture "$PWD/build/bench-linux/tests/bin/varnolt_child" "$reps"
for b in build/bench-linux/bench/bin/bench_window*; do
    [ -x "$b" ] && QT_QPA_PLATFORM=offscreen "$b"
done

trap 'stop_wine; stop_virtual_display' EXIT
[ -z "${DISPLAY:-}" ] && start_virtual_display
prepare_wine_prefix
echo "## Windows (win64 under Wine), $(date -u +%F)"
"$WINE64" build/bench-win64/bench/bin/bench_capture.exe \
    "$("$WINE64" winepath -w "$PWD/build/bench-win64/tests/bin/varnolt_child.exe" 2>/dev/null)" "$reps"
for b in build/bench-win64/bench/bin/bench_window*.exe; do
    [ -f "$b" ] && "$WINE64" "$b"
done

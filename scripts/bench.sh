#!/usr/bin/env bash
# Builds and runs the benchmarks (Linux natively, Windows under Wine) and
# prints their tables. Not part of the tests: the figures need a quiet machine.
#   scripts/bench.sh [REPETITIONS]   the figures, from build/bench-linux and build/bench-win64
#   scripts/bench.sh --quick         once each, small, from the test command's own
#                                    build/linux and build/win64: where speed stands, in
#                                    every CI log; its ratios are printed, never judged
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"
ensure_packages "${LINUX_PACKAGES[@]}" "${TEST_PACKAGES[@]}"

if [ "${1:-}" = --quick ]; then
    reps=1 window_reps=3 linux=build/linux windows=build/win64
    export VARNOLT_BENCH_QUICK=1
    for b in "$linux/bench/bin/bench_capture" "$windows/bench/bin/bench_capture.exe"; do
        [ -f "$b" ] || { echo "no $b: the test command configures with -DVARNOLT_BENCH=ON"; exit 1; }
    done
else
    reps="${1:-5}" window_reps="" linux=build/bench-linux windows=build/bench-win64
    cmake --preset linux -B "$linux" -DVARNOLT_BENCH=ON >/dev/null
    cmake --build "$linux" -j2
    cmake --preset win64 -B "$windows" -DVARNOLT_BENCH=ON >/dev/null
    cmake --build "$windows" -j2
fi

echo "## Linux, $(date -u +%F)"
"$linux/bench/bin/bench_capture" "$PWD/$linux/tests/bin/varnolt_child" "$reps"
for b in "$linux"/bench/bin/bench_window*; do
    QT_QPA_PLATFORM=offscreen "$b" $window_reps
done

trap 'stop_wine; stop_virtual_display' EXIT
[ -z "${DISPLAY:-}" ] && start_virtual_display
prepare_wine_prefix
echo "## Windows (win64 under Wine), $(date -u +%F)"
child="$("$WINE64" winepath -w "$PWD/$windows/tests/bin/varnolt_child.exe")"
"$WINE64" "$windows/bench/bin/bench_capture.exe" "$child" "$reps"
for b in "$windows"/bench/bin/bench_window*.exe; do
    "$WINE64" "$b" $window_reps
done

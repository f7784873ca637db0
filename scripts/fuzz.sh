#!/usr/bin/env bash
# Runs each fuzz target for the given number of seconds (default 60 in all),
# starting from the seed corpus in fuzz/corpus; new inputs go to a scratch
# folder so the repository's corpus stays as it is.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
total="${1:-60}"
bin="$root/build/fuzz/fuzz"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
lines_time=$((total * 2 / 3))
form_time=$((total - lines_time))
run() {
    local target="$1" corpus="$2" seconds="$3" max_len="$4"
    mkdir -p "$scratch/$target"
    echo "== $target for ${seconds}s, inputs up to $max_len bytes"
    # The fuzzer's own status decides; the filter only shortens what it printed
    # (whole in the log file when it fails).
    local log="$scratch/$target.log" status=0
    "$bin/$target" "$scratch/$target" "$root/fuzz/corpus/$corpus" -max_total_time="$seconds" \
        -max_len="$max_len" -print_final_stats=1 >"$log" 2>&1 || status=$?
    grep -E "stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY|Done [0-9]+ runs" "$log" ||
        echo "(none of its summary lines)"
    if [ "$status" -ne 0 ]; then
        echo "FAILED: $target ended with status $status; what it printed:"
        tail -n 60 "$log"
    fi
    return "$status"
}
run fuzz_lines lines "$lines_time" 4096
# The form reader recurses into nested objects: its inputs may be large enough
# to nest far past any stack, and one seed starts there (40,000 levels).
mkdir -p "$scratch/fuzz_form_description"
for ((i = 0; i < 40000; ++i)); do echo "object o$i: TPanel"; done >"$scratch/fuzz_form_description/deep"
run fuzz_form_description form "$form_time" 1048576

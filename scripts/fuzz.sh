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
    local target="$1" corpus="$2" seconds="$3"
    mkdir -p "$scratch/$target"
    echo "== $target for ${seconds}s"
    "$bin/$target" "$scratch/$target" "$root/fuzz/corpus/$corpus" -max_total_time="$seconds" \
        -max_len=4096 -print_final_stats=1 2>&1 | grep -E "stat::number_of_executed_units|stat::new_units_added|ERROR|SUMMARY|Done [0-9]+ runs" || true
    return "${PIPESTATUS[0]}"
}
run fuzz_lines lines "$lines_time"
run fuzz_form_description form "$form_time"

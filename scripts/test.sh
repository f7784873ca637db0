#!/usr/bin/env bash
# Installs what is missing, builds every preset and runs every test:
# linux, linux-asan and win64 (under Wine on a virtual display); win32 is built
# and linked only, since 32-bit programs cannot run on these machines. Makes the
# downloads with scripts/package.sh, checks the hardening of their programs and
# makes them once more to compare the bytes; the linux tests judge the Debian
# package and the win64 tests install, run and uninstall the win64 installer.
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"

ensure_packages "${LINUX_PACKAGES[@]}" "${TEST_PACKAGES[@]}" || exit 1

# The real netstat's test lists a socket of its own on ::1, and fails without
# it: turn IPv6 on for loopback where it is off.
if ! grep -qE '^0{31}1 .* lo$' /proc/net/if_inet6; then
    log "IPv6 on for loopback"
    sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo sysctl -w net.ipv6.conf.lo.disable_ipv6=0 ||
        echo "IPv6 cannot be turned on for loopback here: the IPv6 rows will fail"
fi

failed=()
step() {
    local name="$1"
    shift
    log "$name"
    "$@" || failed+=("$name")
}

# CTest's exit status is 0 when a test was skipped or never ran (a fixture it
# needs failed, a skip code): such a test judged nothing, so its summary is
# read as well, and any of them fails the step.
run_ctest() { # run_ctest PRESET
    local summary="build/$1/ctest-summary.log"
    ctest --preset "$1" --no-tests=error 2>&1 | tee "$summary"
    local status=${PIPESTATUS[0]}
    if grep -E '\*\*\*Skipped|\*\*\*Not Run|Not Run \(|tests did not run' "$summary"; then
        echo "tests that were skipped or did not run judged nothing (above)"
        return 1
    fi
    return "$status"
}

for preset in linux win64 win32 linux-asan; do
    # Explicitly on: a build folder that scripts/run.sh configured has them off.
    tests=ON bench=OFF
    [ "$preset" = win32 ] && tests=OFF
    # The benchmarks that the last step runs once, quickly, where the figures are.
    [ "$preset" = linux ] || [ "$preset" = win64 ] && bench=ON
    step "configure $preset" cmake --preset "$preset" -DVARNOLT_TESTS=$tests -DVARNOLT_BENCH=$bench >/dev/null
    step "build $preset" cmake --build --preset "$preset"
done
step "configure fuzz" cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++ -DVARNOLT_FUZZ=ON -DVARNOLT_TESTS=OFF >/dev/null
step "build fuzz" cmake --build build/fuzz -j2 --target fuzz_lines fuzz_form_description

# The downloads into dist/; the linux and win64 tests below check them.
step "package" scripts/package.sh
step "downloads hardened" bash tests/package/check_hardening.sh dist
# Makes the downloads a second time, elsewhere, and compares the bytes.
step "downloads reproducible" bash tests/package/reproduce.sh .

export QT_QPA_PLATFORM=offscreen
step "test linux" run_ctest linux
step "test linux-asan" run_ctest linux-asan
if [ -x build/fuzz/fuzz/fuzz_lines ]; then
    step "fuzz the line rule and the form reader (60 s)" scripts/fuzz.sh 60
fi

unset QT_QPA_PLATFORM
trap 'stop_wine; stop_virtual_display' EXIT
if [ -z "${DISPLAY:-}" ] || [ -n "${CI:-}" ]; then
    start_virtual_display || failed+=("virtual display")
fi
step "Wine prefix" prepare_wine_prefix
step "test win64" run_ctest win64
# Where speed stands, in every log: each benchmark once, on small inputs. Its
# ratios are printed and never judged (the machine is shared); a benchmark that
# cannot run fails the step.
step "benchmarks, once and small" scripts/bench.sh --quick

echo
if [ ${#failed[@]} -ne 0 ]; then
    printf 'FAILED: %s\n' "${failed[@]}"
    exit 1
fi
echo "all presets built and all tests passed"

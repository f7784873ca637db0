#!/usr/bin/env bash
# Installs what is missing, builds Varnolt and starts it:
#   scripts/run.sh            the Linux program (Qt 6)
#   scripts/run.sh --windows  the Windows program, under Wine
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"

mode=linux
case "${1:-}" in
    "") ;;
    --windows) mode=windows ;;
    *) echo "usage: $0 [--windows]" >&2; exit 2 ;;
esac

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "Varnolt is a desktop program and needs a display, but neither DISPLAY nor" >&2
    echo "WAYLAND_DISPLAY is set. Start it from a desktop session, or for a look" >&2
    echo "without one: xvfb-run -a $0 $*" >&2
    exit 1
fi

if [ "$mode" = linux ]; then
    ensure_packages "${LINUX_PACKAGES[@]}"
    # A fresh desktop has no netstat, and every press would end in the error box.
    command -v netstat >/dev/null || ensure_packages net-tools
    # Warnings stay warnings here: a newer compiler's new ones must not stop a
    # person's build; the tests build with them as errors.
    cmake --preset linux -DVARNOLT_TESTS=OFF -DVARNOLT_WERROR=OFF >/dev/null
    cmake --build --preset linux --target Varnolt
    exec build/linux/Varnolt
else
    ensure_packages cmake ninja-build g++-mingw-w64-x86-64 wine64 fonts-wine
    cmake --preset win64 -DVARNOLT_TESTS=OFF -DVARNOLT_WERROR=OFF >/dev/null
    cmake --build --preset win64 --target Varnolt
    prepare_wine_prefix
    exec "$WINE64" build/win64/Varnolt.exe
fi

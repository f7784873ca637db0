#!/usr/bin/env bash
# Takes docs/wayland.png: the Linux window after one press through AT-SPI,
# under a headless weston with Qt's Wayland plugin, as the accessible press
# test runs it (tests/window/qt/accessible_press.sh), with weston's --debug
# screenshooter. Uses the build in build/linux (made here when missing).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"
ensure_packages "${LINUX_PACKAGES[@]}" dbus-daemon dbus-session-bus-common at-spi2-core \
    python3-gi gir1.2-atspi-2.0 weston

cmake --preset linux >/dev/null
cmake --build --preset linux --target Varnolt netstat_standin >/dev/null
bash tests/window/qt/accessible_press.sh wayland build/linux/Varnolt \
    build/linux/tests/bin/standin "$VARNOLT_ROOT/docs/wayland.png" >/dev/null
echo "docs/wayland.png written"

# Shared by the run, test and bench scripts: install what is missing, start a
# display and a Wine prefix when needed. Sourced, not run.

VARNOLT_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
WINE64=/usr/lib/wine/wine64
export WINEDEBUG=-all
export WINEPREFIX="$VARNOLT_ROOT/build/wineprefix"

# Packages for building and running the Linux program; qt6-wayland runs it
# natively on a Wayland desktop; libdbus-1-dev (with pkg-config) for asking the
# desktop's buses at the start with a time limit.
LINUX_PACKAGES=(cmake ninja-build g++ qt6-base-dev libgl-dev fonts-dejavu-core qt6-wayland
                libdbus-1-dev pkg-config)
# Extra packages for the tests, the Windows builds and the benchmarks; locales
# holds the sources the Latin-1 test and the Wine code-page tests build their
# locales from; devscripts has hardening-check, diffoscope (with unzip) shows
# where two downloads differ. The AT-SPI test reads the window as a screen
# reader does (dbus-run-session, at-spi2-core, Debian's python3 with python3-gi
# and gir1.2-atspi-2.0), on X and under a headless weston. The width rule's
# tests and benchmark meet fallback fonts as a desktop has them: a Devanagari
# font and a colour emoji font.
TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev libicu-dev
               g++-mingw-w64-x86-64 g++-mingw-w64-i686 wine64 xvfb xauth
               fonts-wine clang libclang-rt-14-dev python3 procps
               lintian desktop-file-utils appstream net-tools locales
               devscripts diffoscope unzip
               dbus-daemon dbus-session-bus-common at-spi2-core python3-gi
               gir1.2-atspi-2.0 weston fonts-lohit-deva fonts-noto-color-emoji)
# Extra packages for making the downloads (scripts/package.sh): the installer
# compiler, dpkg-shlibdeps with the file command CPack's DEB generator uses,
# python3 for the zips and git for the last commit's time.
PACKAGE_PACKAGES=(g++-mingw-w64-x86-64 g++-mingw-w64-i686 nsis dpkg-dev file python3 git)

log() { printf '\n== %s\n' "$*"; }

ensure_packages() {
    local missing=()
    local p
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    log "installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo apt-get update -qq
    # 32-bit Wine cannot run here (no 32-bit executables), so no recommends.
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# Starts a private virtual X display for this script's lifetime.
# Xvfb picks the display itself and says which (-displayfd): two callers at
# once never share one, as they could when each looked for a free number.
start_virtual_display() {
    local file n="" i
    file="$(mktemp)" || return 1
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$file" >/dev/null 2>&1 &
    VARNOLT_XVFB_PID=$!
    for i in $(seq 1 100); do
        n="$(head -n 1 "$file" 2>/dev/null)"
        [ -n "$n" ] && break
        kill -0 "$VARNOLT_XVFB_PID" 2>/dev/null || break
        sleep 0.1
    done
    rm -f "$file"
    if [ -n "$n" ] && kill -0 "$VARNOLT_XVFB_PID" 2>/dev/null; then
        export DISPLAY=":$n"
        return 0
    fi
    kill "$VARNOLT_XVFB_PID" 2>/dev/null
    VARNOLT_XVFB_PID=""
    echo "could not start a virtual display" >&2
    return 1
}

stop_virtual_display() {
    [ -n "${VARNOLT_XVFB_PID:-}" ] && kill "$VARNOLT_XVFB_PID" 2>/dev/null
    VARNOLT_XVFB_PID=""
}

# The first start of a fresh Wine prefix takes seconds; do it once up front.
# Its errors stay on standard error; a failure returns non-zero.
prepare_wine_prefix() {
    mkdir -p "$WINEPREFIX" || return 1
    if ! WINEDLLOVERRIDES="mscoree,mshtml=" timeout 300 "$WINE64" wineboot -i >/dev/null; then
        echo "wineboot -i in $WINEPREFIX failed" >&2
        return 1
    fi
    if ! timeout 300 "${WINE64%/*}/wineserver" -w; then
        echo "the Wine processes in $WINEPREFIX did not end" >&2
        return 1
    fi
    # Debian's Wine does not pick up the fonts of fonts-wine by itself; without
    # them "MS Sans Serif" and the caption buttons fall back to other faces.
    local fonts="$WINEPREFIX/drive_c/windows/Fonts"
    if [ -d /usr/share/wine/fonts ] && [ -d "$fonts" ]; then
        if ! cp -n /usr/share/wine/fonts/* "$fonts/"; then
            echo "could not copy the fonts of fonts-wine into $fonts" >&2
            return 1
        fi
    fi
}

stop_wine() {
    "${WINE64%/*}/wineserver" -k 2>/dev/null || true
}

#!/usr/bin/env bash
# Installs what is missing and makes every download into dist/, all from the
# one version in the top-level CMakeLists.txt:
#   varnolt_<version>_amd64.deb                        Debian package (CPack)
#   Varnolt-<version>-win64.zip, ...-win64-setup.exe   portable zip, installer
#   Varnolt-<version>-win32.zip, ...-win32-setup.exe
#   SHA256SUMS                                         their checksums (sha256sum -c)
# Each is built afresh in a build folder of its own (build/package-*), tests
# off: nothing of an earlier build (a cache value, a stale object or resource)
# can reach a download.
# Every build of one commit gives the same bytes, wherever and whenever it runs.
# What only a packager knows comes from the environment: VARNOLT_MAINTAINER
# (the Debian package's, "Name <address>"; else the last commit's author),
# VARNOLT_HOMEPAGE and VARNOLT_SCREENSHOT_URL (left out when empty).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"

ensure_packages "${LINUX_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

# Every time stamp in every download is the last commit's.
if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git log -1 --format=%ct 2>/dev/null)" || SOURCE_DATE_EPOCH=""
    if [ -z "$SOURCE_DATE_EPOCH" ]; then
        echo "not a git checkout: set SOURCE_DATE_EPOCH to the release's time (seconds since 1970)" >&2
        exit 1
    fi
fi
export SOURCE_DATE_EPOCH
# Nothing of the builder's language, time zone or umask reaches a file, as in
# dpkg-buildpackage.
export LC_ALL=C.UTF-8 TZ=UTC
umask 022
maintainer="${VARNOLT_MAINTAINER:-$(git log -1 --format='%an <%ae>' 2>/dev/null || true)}"
# Always given, so that a value from an earlier run's cache cannot linger.
packager=(-DVARNOLT_HOMEPAGE="${VARNOLT_HOMEPAGE:-}"
          -DVARNOLT_SCREENSHOT_URL="${VARNOLT_SCREENSHOT_URL:-}"
          -DVARNOLT_MAINTAINER="$maintainer")

rm -rf dist build/package-linux build/package-win64 build/package-win32
mkdir -p dist

log "Debian package"
# Debian's hardening and reproducibility flags, as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package-linux >/dev/null "${packager[@]}" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build --preset package-linux
cpack --config build/package-linux/CPackConfig.cmake -B build/package-linux/cpack
cp build/package-linux/cpack/varnolt_*.deb dist/

for arch in win64 win32; do
    log "Windows $arch zip and installer"
    cmake --preset "package-$arch" >/dev/null "${packager[@]}"
    cmake --build --preset "package-$arch"
    cp "build/package-$arch/downloads/"* dist/
done

(cd dist && sha256sum -- * >SHA256SUMS)
log "dist/"
ls -l dist
cat dist/SHA256SUMS

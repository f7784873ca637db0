#!/usr/bin/env bash
# Installs what is missing and makes every download into dist/, all from the
# one version in the top-level CMakeLists.txt:
#   varnolt_<version>_amd64.deb                        Debian package (CPack)
#   Varnolt-<version>-win64.zip, ...-win64-setup.exe   portable zip, installer
#   Varnolt-<version>-win32.zip, ...-win32-setup.exe
# Each is built in a build folder of its own (build/package-*), tests off.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
cd "$VARNOLT_ROOT"

ensure_packages "${LINUX_PACKAGES[@]}" "${PACKAGE_PACKAGES[@]}"

rm -rf dist
mkdir -p dist

log "Debian package"
# Debian's hardening and reproducibility flags, as a Debian build would use them.
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
cmake --preset package-linux >/dev/null \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)"
cmake --build --preset package-linux
rm -rf build/package-linux/cpack
cpack --config build/package-linux/CPackConfig.cmake -B build/package-linux/cpack
cp build/package-linux/cpack/varnolt_*.deb dist/

for arch in win64 win32; do
    log "Windows $arch zip and installer"
    cmake --preset "package-$arch" >/dev/null
    cmake --build --preset "package-$arch"
    cp "build/package-$arch/downloads/"* dist/
done

log "dist/"
ls -l dist

#!/usr/bin/env bash
# packaging/linux/installed_size.py against dpkg-gencontrol, over every kind of
# entry a package can hold, not only the kinds Varnolt's package has today:
# a small package with one entry of each is counted by both.
#   installed_size.sh SOURCE_DIR WORKDIR
set -uo pipefail
source_dir="$1" work="$2"
fail() { echo "FAILED: $*"; exit 1; }
for tool in python3 dpkg-deb dpkg-gencontrol; do
    command -v "$tool" >/dev/null || { echo "no $tool here (packages python3, dpkg-dev)"; exit 1; }
done

rm -rf "$work"
tree="$work/tree"
mkdir -p "$tree/DEBIAN" "$tree/usr/share/empty folder" "$tree/usr/share/varnolt"
cd "$tree/usr/share/varnolt" || fail "cd"
# name             bytes    why
cases=(
    "empty           0      no content, no KiB"
    "one-kib         1024   exactly one KiB"
    "one-kib-and-one 1025   a byte over rounds up"
    "große-datei     70000  a name that is not ASCII"
)
for row in "${cases[@]}"; do
    read -r name bytes _ <<<"$row"
    head -c "$bytes" /dev/zero >"$name" || fail "making $name"
done
ln one-kib-and-one hard-link || fail "ln"    # the same file: counted once
ln -s one-kib short-link || fail "ln -s"     # a link: its target's name, rounded up
ln -s "$(printf 'x%.0s' $(seq 1 1500))" long-link || fail "ln -s" # a 1500-byte target: 2 KiB
cd - >/dev/null || fail "cd"
printf 'Package: fixture\nVersion: 1\nArchitecture: all\nMaintainer: A <a@example.org>\nInstalled-Size: 1\nDescription: d\n d\n' \
    >"$tree/DEBIAN/control"
# CPack's layout: control.tar.gz first, then data.tar.
dpkg-deb --root-owner-group -Zgzip -b "$tree" "$work/fixture.deb" >/dev/null || fail "dpkg-deb -b"

python3 "$source_dir/packaging/linux/installed_size.py" "$work/fixture.deb" || fail "installed_size.py"
bash "$source_dir/tests/package/check_deb.sh" installed_size "$work/fixture.deb" "$work/check"

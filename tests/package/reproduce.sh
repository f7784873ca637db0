#!/usr/bin/env bash
# Makes the downloads a second time and compares them with those in dist/, byte
# for byte: from the same sources, checked out again (fresh file times, umask
# 077) in a folder at another, longer path on another file system (a tmpfs,
# whose folders report other sizes than ext4's, btrfs' or XFS'), under another
# language and time zone (LANG=de_DE.UTF-8, fourteen hours ahead of UTC), some
# minutes after the first build. Nothing built is shared with the first build;
# only installed packages are. A file that differs is named and diffoscope
# shows where.
#   reproduce.sh ROOT        (ROOT/dist made by scripts/package.sh)
# As root it mounts a tmpfs of its own for the second build; otherwise it
# builds in /dev/shm, and says so.
set -uo pipefail
root="$(cd "$1" && pwd)"
first="$root/dist"
base="$root/build/reproduce"
mount_point="$base/tmpfs"
fail() { echo "FAILED: $*"; exit 1; }
[ -f "$first/SHA256SUMS" ] || fail "no $first/SHA256SUMS: scripts/package.sh makes it"

# A tmpfs an earlier run left mounted goes first, so that rm cannot empty it
# and then stop at its mount point.
mountpoint -q "$mount_point" 2>/dev/null && { umount "$mount_point" || fail "umount $mount_point"; }
rm -rf "$base"
mkdir -p "$base"

# Where the second build goes, released again on every path.
place="" mounted="" scratch=""
release() {
    if [ -n "$mounted" ]; then
        umount "$mounted" || echo "could not unmount the tmpfs at $mounted"
        mounted=""
    fi
    if [ -n "$scratch" ]; then
        rm -rf "$scratch"
        scratch=""
    fi
}
trap release EXIT
trap 'exit 1' HUP INT TERM
if [ "$(id -u)" -eq 0 ]; then
    mkdir -p "$mount_point"
    if mount -t tmpfs -o size=4g,mode=0755 varnolt-reproduce "$mount_point" 2>"$base/mount.log"; then
        place="$mount_point" mounted="$mount_point"
    else
        echo "could not mount a tmpfs: $(cat "$base/mount.log")"
    fi
fi
if [ -z "$place" ]; then
    [ -d /dev/shm ] && scratch="$(mktemp -d /dev/shm/varnolt-reproduce.XXXXXXXX)" ||
        fail "no tmpfs for the second build: not root, and no /dev/shm"
    place="$scratch"
    [ "$(id -u)" -eq 0 ] || echo "no tmpfs of its own: mounting one needs root"
    echo "the second build goes to $place instead"
fi
second="$place/second-build-of-the-same-sources-in-a-longer-path"
first_fs="$(df --output=fstype "$root" | tail -n 1)" second_fs="$(df --output=fstype "$place" | tail -n 1)"
echo "== first build in $root ($first_fs), second in $second ($second_fs)"
[ "$first_fs" != "$second_fs" ] ||
    echo "note: both builds are on $first_fs, so a file system's part in a download cannot show"

# German with a time zone fourteen hours ahead of UTC, for all that runs
# before scripts/package.sh sets its own; the locale is made into the build
# folder when the machine has none.
language=de_DE.UTF-8
zone='<+14>-14'
locales=()
if ! locale -a 2>/dev/null | grep -qix 'de_DE\.utf-\?8'; then
    mkdir -p "$base/locales"
    localedef -i de_DE -f UTF-8 "$base/locales/$language" >"$base/localedef.log" 2>&1 &&
        [ -f "$base/locales/$language/LC_CTYPE" ] ||
        fail "cannot make the $language locale with localedef (package locales): $(tail -n 5 "$base/localedef.log")"
    locales=(LOCPATH="$base/locales")
fi
second_env=(env -u LC_ALL -u LANGUAGE "${locales[@]}" LANG="$language" TZ="$zone")
[ "$("${second_env[@]}" locale charmap 2>/dev/null)" = UTF-8 ] || fail "the $language locale does not load"
echo "== second build under LANG=$language, TZ=$zone ($("${second_env[@]}" date +'%A %H:%M %Z')), umask 077"

head="$(git -C "$root" rev-parse HEAD)" || fail "$root is not a git checkout"
(
    umask 077
    git clone --quiet --no-checkout "$root" "$second" &&
        git -C "$second" checkout --quiet --detach "$head"
) || fail "git clone"
# Uncommitted changes go along, so that both builds see the same sources.
(
    cd "$root" || exit 1
    git diff --name-only --diff-filter=D -z HEAD | (cd "$second" && xargs -0 -r rm -f) &&
        { git diff --name-only --diff-filter=d -z HEAD; git ls-files -z --others --exclude-standard; } |
        tar --null -T - -cf - | (umask 077 && tar -xf - -C "$second" -m --no-same-permissions)
) || fail "copying the uncommitted changes"

log="$base/package.log"
echo "== scripts/package.sh in $second (its output: $log)"
(cd "$second" && umask 077 && "${second_env[@]}" bash scripts/package.sh) >"$log" 2>&1 || {
    tail -n 40 "$log"
    fail "the second scripts/package.sh"
}

status=0
names="$( (cd "$first" && ls; cd "$second/dist" && ls) | sort -u)"
while read -r name; do
    a="$first/$name" b="$second/dist/$name"
    if [ ! -f "$a" ] || [ ! -f "$b" ]; then
        echo "DIFFERS: $name is made by one build only"
        status=1
    elif cmp -s "$a" "$b"; then
        echo "same: $name"
    else
        echo "DIFFERS: $name ($a and $b); where, by diffoscope:"
        timeout 600 diffoscope --no-progress --max-text-report-size 200000 "$a" "$b" | head -n 400
        status=1
    fi
done <<<"$names"

if [ $status -eq 0 ]; then
    release
    rm -rf "$base"
    echo "both builds made the same bytes"
else
    # The tmpfs goes when this ends; what the second build made stays.
    cp -a "$second/dist" "$base/second-dist"
    echo "the second build's downloads are kept in $base/second-dist"
fi
exit $status

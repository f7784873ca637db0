#!/usr/bin/env bash
# Makes the downloads a second time and compares them with those in dist/, byte
# for byte: from the same sources, checked out again (fresh file times, umask
# 077) in a folder at another, longer path, some minutes after the first build.
# Nothing built is shared with the first build; only installed packages are.
# A file that differs is named and diffoscope shows where.
#   reproduce.sh ROOT        (ROOT/dist made by scripts/package.sh)
set -uo pipefail
root="$(cd "$1" && pwd)"
first="$root/dist"
base="$root/build/reproduce"
second="$base/second-build-of-the-same-sources-in-a-longer-path"
fail() { echo "FAILED: $*"; exit 1; }
[ -f "$first/SHA256SUMS" ] || fail "no $first/SHA256SUMS: scripts/package.sh makes it"

rm -rf "$base"
mkdir -p "$base"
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
(cd "$second" && umask 077 && bash scripts/package.sh) >"$log" 2>&1 || {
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
    rm -rf "$base"
    echo "both builds made the same bytes"
else
    echo "the second build is kept in $second"
fi
exit $status

#!/bin/sh
# SPDX-License-Identifier: MIT
# derivation_test.sh WINE_PREFIX_SCRIPT LOADER
# The derivation of cmake/wine-prefix on a template of a few files: images
# below C:\windows are hard links, everything else a copy of its own, the
# user's folders point at the run's HOME, and a stop fails when a file
# shared with the template was changed in place, image or not, naming it.
set -eu
script=$1
loader=$2
work=$(mktemp -d)
# The servers of this test's prefixes, and only those, end with it however
# it ends.
stop_servers() {
    for run in "$work/a" "$work/b"; do
        if [ -d "$run/prefix" ]; then
            WINEPREFIX=$run/prefix wineserver -k 2>/dev/null || true
            WINEPREFIX=$run/prefix wineserver -w 2>/dev/null || true
        fi
    done
}
trap 'stop_servers; rm -rf "$work"' EXIT
trap 'exit 1' HUP INT TERM
template=$work/template
fail() { echo "derivation: $*" >&2; exit 1; }
links() { stat -c %h "$1"; }

windows=$template/prefix/drive_c/windows
mkdir -p "$windows/system32/drivers/etc" "$template/prefix/drive_c/users/u" "$template/home" \
    "$template/prefix/dosdevices"
echo image >"$windows/system32/a.dll"
echo hosts >"$windows/system32/drivers/etc/hosts"
echo ini >"$windows/win.ini"
printf 'WINE REGISTRY Version 2\n' >"$template/prefix/system.reg"
ln -s "$template/home" "$template/prefix/drive_c/users/u/Desktop"
"$loader" --version >"$template/ready"

export INSTALLSUPPORT_WINE_TEMPLATE=$template
"$script" start "$work/a" "$loader"
"$script" start "$work/b" "$loader"
a=$work/a/prefix/drive_c/windows
b=$work/b/prefix/drive_c/windows

[ "$(links "$a/system32/a.dll")" -eq 3 ] || fail "the image is not shared"
for file in "$a/win.ini" "$a/system32/drivers/etc/hosts" "$work/a/prefix/system.reg"; do
    [ "$(links "$file")" -eq 1 ] || fail "$file is shared"
done
[ "$(readlink "$work/a/prefix/drive_c/users/u/Desktop")" = "$work/a/home" ] ||
    fail "the user's folder points at $(readlink "$work/a/prefix/drive_c/users/u/Desktop")"

# A link that the run makes between files of its own shares nothing.
ln "$a/win.ini" "$a/system32/win.ini"
echo changed >"$a/win.ini"
echo changed >>"$a/system32/drivers/etc/hosts"
[ "$(cat "$b/win.ini")" = ini ] && [ "$(cat "$b/system32/drivers/etc/hosts")" = hosts ] ||
    fail "a copy changed another prefix"
"$script" stop "$work/a" "$loader" || fail "a stop failed without a shared file changed"

# A derivation that left the registry linked: the write through the link is
# the template's, the server's own save at the stop too.
ln -f "$template/prefix/system.reg" "$work/b/prefix/system.reg"
echo '#written' >>"$work/b/prefix/system.reg"
if "$script" stop "$work/b" "$loader" 2>"$work/stop.err"; then
    fail "a stop passed after a shared file that is no image changed"
fi
grep -q 'b/prefix/system.reg$' "$work/stop.err" ||
    fail "the stop did not name the registry: $(cat "$work/stop.err")"
! grep -q 'a.dll' "$work/stop.err" || fail "the stop named an image left as it was"

echo changed >>"$a/system32/a.dll"
if "$script" stop "$work/a" "$loader" 2>"$work/stop.err"; then
    fail "a stop passed after a shared image changed"
fi
grep -q 'system32/a.dll' "$work/stop.err" || fail "the stop did not name the image: $(cat "$work/stop.err")"
! grep -q 'system.reg' "$work/stop.err" || fail "the stop named a file its prefix does not share"
echo "derivation: shared images linked, the rest copied, a changed shared file caught"

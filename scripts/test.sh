#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine, each architecture in a fresh prefix of its own.
# The two architectures run side by side: each prefix has its own wineserver,
# and that server is what bounds a run.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

# Each run has a virtual display of its own: message boxes and top-level
# windows (the environment change broadcast) need one. The two start at
# different server numbers so that they never race for the same one.
pids=()
server=90
for arch in i686 x86_64; do
    xvfb-run -a -n "$server" -s "-screen 0 1024x768x24" \
        ctest --preset "$arch" >"build/$arch/ctest.log" 2>&1 &
    pids+=($!)
    server=$((server + 5))
done
status=0
for index in 0 1; do
    wait "${pids[$index]}" || status=1
done
for arch in i686 x86_64; do
    echo "== tests, $arch"
    cat "build/$arch/ctest.log"
done
exit $status

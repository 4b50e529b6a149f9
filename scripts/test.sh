#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine, each architecture in a fresh prefix of its own;
# builds the x86_64 tree with Clang too and runs the programs' end-to-end
# tests on what it built. The runs go side by side: each prefix has its own
# wineserver, and that server is what bounds a run.
set -euo pipefail
presets=(i686 x86_64 x86_64-clang)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

# Each run has a virtual display of its own: message boxes and top-level
# windows (the environment change broadcast) need one. Each starts at a
# different server number so that no two race for the same one.
pids=()
server=90
for preset in "${presets[@]}"; do
    xvfb-run -a -n "$server" -s "-screen 0 1024x768x24" \
        ctest --preset "$preset" >"build/$preset/ctest.log" 2>&1 &
    pids+=($!)
    server=$((server + 5))
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
for preset in "${presets[@]}"; do
    echo "== tests, $preset"
    cat "build/$preset/ctest.log"
done
exit $status

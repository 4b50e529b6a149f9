#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine, in prefixes derived from one template; builds
# the x86_64 tree with Clang too and runs the programs' end-to-end tests on
# what it built. The Wine template is made while the trees build, and each
# tree's tests start as soon as that tree is built: the trees go side by
# side, each prefix with a wineserver of its own.
set -euo pipefail
presets=(i686 x86_64 x86_64-clang)
build_in_caller=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

# Each run has a virtual display of its own: message boxes and top-level
# windows (the environment change broadcast) need one. Each starts at a
# different server number so that no two race for the same one; the
# template's wineboot gets one too, as every prefix start had.
mkdir -p build
xvfb-run -a -n 85 -s "-screen 0 1024x768x24" \
    sh cmake/wine-prefix template "$repo/build/wine-template" /usr/lib/wine/wine64 \
    >build/wine-template.log 2>&1 &
template_pid=$!

# Entries at a time per tree: most of an entry's time is Wine waiting on its
# server or a child, so twice the cores, up to the twelve that a large
# machine runs best; fewer on a small machine, where more only queue.
cores=$(nproc)
jobs=${INSTALLSUPPORT_TEST_JOBS:-$((cores * 2 < 12 ? cores * 2 : 12))}

# Configures, builds and tests one tree; its build output goes to
# build.log, its test output to ctest.log.
build_and_test() {
    local preset=$1 server=$2
    mkdir -p "build/$preset"
    (cmake --preset "$preset" -S "$repo" >/dev/null &&
        cmake --build --preset "$preset" -- --no-print-directory -s) \
        >"build/$preset/build.log" 2>&1 || return 1
    xvfb-run -a -n "$server" -s "-screen 0 1024x768x24" \
        ctest --preset "$preset" -j "$jobs" >"build/$preset/ctest.log" 2>&1
}

pids=()
server=90
for preset in "${presets[@]}"; do
    rm -f "build/$preset/ctest.log"
    build_and_test "$preset" "$server" &
    pids+=($!)
    server=$((server + 5))
done
status=0
for pid in "${pids[@]}"; do
    wait "$pid" || status=1
done
# The tests waited for the template at their first prefix; a template that
# could not be made has failed them already, and its log says why.
wait "$template_pid" || { status=1; cat build/wine-template.log; }
for preset in "${presets[@]}"; do
    echo "== build, $preset"
    cat "build/$preset/build.log"
    if [ -f "build/$preset/ctest.log" ]; then
        echo "== tests, $preset"
        cat "build/$preset/ctest.log"
    fi
done
exit $status

#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine, in prefixes derived from one template; builds
# the x86_64 tree with Clang too and runs the programs' end-to-end tests on
# what it built. The Wine template is made while the trees build, and each
# tree's tests start as soon as that tree is built: the trees go side by
# side, each prefix with a wineserver of its own.
#
# Prints a line as each step ends and a summary of the trees at the end,
# with what failed last: the build log's tail, the entries that failed and
# the logs to read. The whole output of a tree stays in build/<preset>/.
set -euo pipefail
presets=(i686 x86_64 x86_64-clang)
build_in_caller=1
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

started=$(date +%s)

# One write per line, so that the trees' lines, written side by side, never
# mix within a line.
report() {
    local line
    printf -v line '%4d s  %s' $(($(date +%s) - started)) "$*"
    printf '%s\n' "$line"
}

# "1 min 5 s" for a step's time in seconds.
duration() {
    local seconds=$1
    if [ "$seconds" -ge 60 ]; then
        printf '%d min %d s' $((seconds / 60)) $((seconds % 60))
    else
        printf '%d s' "$seconds"
    fi
}

# "54 passed, 2 failed" from ctest's summary line in a log, or nothing when
# ctest ended before it wrote one.
entry_counts() {
    local summary failed total
    summary='^[0-9]*% tests passed, \([0-9]*\) tests\? failed out of \([0-9]*\)$'
    read -r failed total < <(sed -n "s/$summary/\1 \2/p" "$1" | tail -n 1) || return 0
    echo "$((total - failed)) passed, $failed failed"
}

# Each step leaves its outcome in a file of its own for the summary: the
# step's result (ok or failed), its time, and for tests the entry counts.
outcomes=$(mktemp -d)
trap 'rm -rf "$outcomes"' EXIT
mkdir -p build

# Each run has a virtual display of its own: message boxes and top-level
# windows (the environment change broadcast) need one. Each starts at a
# different server number so that no two race for the same one; the
# template's wineboot gets one too, as every prefix start had.
make_template() {
    local begin result=ok
    begin=$(date +%s)
    xvfb-run -a -n 85 -s "-screen 0 1024x768x24" \
        sh cmake/wine-prefix template "$repo/build/wine-template" /usr/lib/wine/wine64 \
        >build/wine-template.log 2>&1 || result=failed
    local took=$(($(date +%s) - begin))
    echo "$result $took" >"$outcomes/template"
    report "template       $result, $(duration $took)"
    [ $result = ok ]
}
make_template &
template_pid=$!

# Entries at a time per tree: most of an entry's time is Wine waiting on its
# server or a child, so twice the cores, up to the twelve that a large
# machine runs best; fewer on a small machine, where more only queue.
cores=$(nproc)
jobs=${INSTALLSUPPORT_TEST_JOBS:-$((cores * 2 < 12 ? cores * 2 : 12))}

# Configures, builds and tests one tree; its build output goes to
# build.log, its test output to ctest.log.
build_and_test() {
    local preset=$1 server=$2 begin result=ok took counts
    local name
    printf -v name '%-14s' "$preset"
    mkdir -p "build/$preset"
    begin=$(date +%s)
    (cmake --preset "$preset" -S "$repo" >/dev/null &&
        cmake --build --preset "$preset" -- --no-print-directory -s) \
        >"build/$preset/build.log" 2>&1 || result=failed
    took=$(($(date +%s) - begin))
    echo "$result $took" >"$outcomes/$preset.build"
    report "$name build $result, $(duration $took)"
    [ $result = ok ] || return 1
    begin=$(date +%s)
    xvfb-run -a -n "$server" -s "-screen 0 1024x768x24" \
        ctest --preset "$preset" -j "$jobs" >"build/$preset/ctest.log" 2>&1 || result=failed
    took=$(($(date +%s) - begin))
    counts=$(entry_counts "build/$preset/ctest.log")
    echo "$result $took ${counts:-no summary from ctest}" >"$outcomes/$preset.tests"
    report "$name tests $result, $(duration $took), ${counts:-no summary from ctest}"
    [ $result = ok ]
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
wait "$template_pid" || status=1

# A step's outcome; one that never ended counts as failed.
outcome() {
    cat "$outcomes/$1" 2>/dev/null || echo "failed 0 did not end"
}

# The summary: every tree's line, then each failure with what to read.
echo "== summary, $(duration $(($(date +%s) - started)))"
failures=()
read -r result took _ < <(outcome template)
printf '%-14s %s\n' template "$result, $(duration "$took")"
[ "$result" = ok ] || failures+=(template)
for preset in "${presets[@]}"; do
    read -r result took _ < <(outcome "$preset.build")
    line="build $result, $(duration "$took")"
    if [ "$result" = ok ]; then
        read -r result took counts < <(outcome "$preset.tests")
        line+="; tests $result, $(duration "$took"), $counts"
        [ "$result" = ok ] || failures+=("$preset.tests")
    else
        line+="; tests not run"
        failures+=("$preset.build")
    fi
    printf '%-14s %s\n' "$preset" "$line"
done

for failure in "${failures[@]}"; do
    case $failure in
    template)
        echo "== failed: the Wine template; its log's end (build/wine-template.log):"
        tail -n 30 build/wine-template.log
        ;;
    *.build)
        preset=${failure%.build}
        echo "== failed: the build of $preset; its log's end (build/$preset/build.log):"
        tail -n 40 "build/$preset/build.log"
        ;;
    *.tests)
        preset=${failure%.tests}
        echo "== failed: the tests of $preset (build/$preset/ctest.log):"
        # The entries that failed or did not run, else the log's end.
        if grep -q '^The following tests \(FAILED\|did not run\):' "build/$preset/ctest.log"; then
            awk '/^The following tests (FAILED|did not run):$/ { listing = 1; print; next }
                 listing && /^[[:space:]]/ { print; next }
                 { listing = 0 }' "build/$preset/ctest.log"
        else
            tail -n 30 "build/$preset/ctest.log"
        fi
        ;;
    esac
done
exit $status

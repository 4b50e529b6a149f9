#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The benchmark: builds both architectures, makes a throwaway Wine prefix and
# runs bench_runner.exe of each architecture in it. The runner times the
# round trip (CreateMenuShortcuts.exe, then RemoveMenuShortcuts.exe) against
# two starts of an empty GUI program, and the remover with 10,000 foreign
# files in the release's Start Menu folder against none, as ratios of pairs
# measured alternately in the same run; it also reads both executables' sizes
# without their resources, and says whether each target is met.
# Exit code 0 when the benchmark ran, missed targets included.
# BENCH_PAIRS sets the number of pairs per measurement (at least 20).
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

pairs=${BENCH_PAIRS:-30}
run_dir=$(mktemp -d "${TMPDIR:-/tmp}/kzm-bench.XXXXXX")
. "$repo/cmake/wine-env"
wine_env_for_run "$run_dir"
# Derived from the checkout's template, as the test prefixes are.
export INSTALLSUPPORT_WINE_TEMPLATE="$repo/build/wine-template"
cleanup() {
    "$repo/cmake/wine-prefix" stop "$run_dir" /usr/lib/wine/wine64
    rm -rf "$run_dir"
}
trap cleanup EXIT

echo "== a throwaway Wine prefix in $run_dir"
# A fresh prefix with a persistent server, as a test run makes: otherwise the
# server exits whenever the prefix is idle and each start pays for the server
# and its services again.
"$repo/cmake/wine-prefix" start "$run_dir" /usr/lib/wine/wine64
log="$run_dir/prefix.log"
# Wine's null graphics driver: the desktop process and hidden windows work
# without a display, and nothing can ever show. The desktop that wineboot
# started without it may linger and would serve the next program, so the
# prefix starts afresh (only this prefix's server is stopped).
/usr/lib/wine/wine64 reg add 'HKCU\Software\Wine\Drivers' /v Graphics /t REG_SZ /d null /f \
    </dev/null >>"$log" 2>&1
wineserver -k
wineserver -p </dev/null >>"$log" 2>&1
echo "   load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
echo "   Wine's link processor (winemenubuilder.exe) is absent, as in the test prefixes:"
echo "   Windows has no such step; with it each saved link costs about 12 ms more."
echo

missed=0
for arch in i686 x86_64; do
    case "$arch" in
        x86_64) loader=/usr/lib/wine/wine64 ;;
        i686) loader=/usr/lib/wine/wine ;;
    esac
    runner="$repo/build/$arch/bin/bench_runner.exe"
    # Into files, not pipes: the desktop process that the runner may start
    # outlives it and would hold a pipe open.
    output="$run_dir/$arch.txt"
    # The foreign files are planted from here: through Wine each new name in
    # a large folder costs a scan of the whole folder.
    "$loader" "$runner" --crowded-folder </dev/null >"$output"
    crowded=$("$loader" winepath -u "$(tr -d '\r\n' <"$output")" 2>/dev/null)
    mkdir -p "$crowded"
    (cd "$crowded" && seq -f 'Foreign %05g.txt' 0 9999 | xargs -d '\n' touch)
    echo "-- running bench_runner.exe ($arch, $pairs pairs per measurement)"
    if ! "$loader" "$runner" 'C:\bench' "$pairs" </dev/null >"$output"; then
        cat "$output"
        echo "bench_runner ($arch) could not run: no figures" >&2
        exit 1
    fi
    cat "$output"
    echo
    missed=$((missed + $(grep -c 'MISSED' "$output" || true)))
done

echo "== the benchmark ran; targets missed: $missed (exit code 0 either way)"

#!/usr/bin/env bash
# clang-tidy with the checks of .clang-tidy over the library and the
# programs, as the tree given compiles them: its compilation database holds
# each source's command, the cross target and the C++ runtime's folders
# included. One process per source, all at once, the largest first, since
# the analyzer's time grows with the operations a source holds. Prints the
# findings and exits nonzero when there are any.
#
# scripts/tidy.sh <build tree> [clang-tidy]
set -euo pipefail
build_dir=$1
tidy=${2:-clang-tidy}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
pids=()
sources=()
while IFS= read -r source; do
    sources+=("$source")
    "$tidy" -p "$build_dir" --quiet "$source" \
        >"$out/${#pids[@]}.log" 2>&1 &
    pids+=($!)
done < <(ls -S support/*.cpp support/internal/*.cpp programs/*/*.cpp)

status=0
for i in "${!pids[@]}"; do
    if ! wait "${pids[$i]}"; then
        status=1
        echo "== ${sources[$i]}"
        cat "$out/$i.log"
    fi
done
[ $status -eq 0 ] && echo "clang-tidy: ${#sources[@]} sources, no findings"
exit $status

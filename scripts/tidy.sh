#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# clang-tidy with the checks of .clang-tidy over the library and the
# programs, as the tree given compiles them: its compilation database holds
# each source's command, the cross target and the C++ runtime's folders
# included. One process per source, as many at a time as there are cores,
# the largest first, since the analyzer's time grows with the operations a
# source holds. Prints the findings and exits nonzero when there are any.
#
# scripts/tidy.sh <build tree> [clang-tidy]
set -euo pipefail
build_dir=$1
tidy=${2:-clang-tidy}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
mapfile -t sources < <(ls -S support/*.cpp support/internal/*.cpp programs/*/*.cpp)
# Each process leaves its exit status beside its output, since a freed slot
# is waited for without knowing whose it was.
cores=$(nproc)
running=0
for i in "${!sources[@]}"; do
    if [ $running -eq "$cores" ]; then
        wait -n
        running=$((running - 1))
    fi
    (result=0
        "$tidy" -p "$build_dir" --quiet "${sources[$i]}" >"$out/$i.log" 2>&1 || result=$?
        echo $result >"$out/$i.status") &
    running=$((running + 1))
done
wait

status=0
for i in "${!sources[@]}"; do
    if [ "$(cat "$out/$i.status")" != 0 ]; then
        status=1
        echo "== ${sources[$i]}"
        cat "$out/$i.log"
    fi
done
[ $status -eq 0 ] && echo "clang-tidy: ${#sources[@]} sources, no findings"
exit $status

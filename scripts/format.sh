#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Lays out every C++ source of the tree as .clang-format says, or with
# --check, changes nothing and exits nonzero naming each file that is not
# laid out so. clang-format 14 defines the layout: another version may
# break the same line elsewhere.
#
# scripts/format.sh [--check] [clang-format]
set -euo pipefail
check=no
if [ "${1:-}" = "--check" ]; then
    check=yes
    shift
fi
format=${1:-clang-format-14}
repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$repo"

if [ -e .git ]; then
    mapfile -t sources < <(git ls-files '*.cpp' '*.h')
else
    mapfile -t sources < <(find bench programs resources support tests \
        -name '*.cpp' -o -name '*.h' | sort)
fi
if [ $check = yes ]; then
    "$format" --dry-run -Werror "${sources[@]}"
    echo "clang-format: ${#sources[@]} sources, laid out as .clang-format says"
else
    "$format" -i "${sources[@]}"
fi

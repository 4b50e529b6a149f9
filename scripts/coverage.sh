#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The coverage report: installs what is missing, builds the x86_64 tree with
# coverage counters (build/x86_64-coverage), runs its tests under Wine and
# prints the lines and the branches covered in each file of support/ and
# programs/; the HTML report goes to build/coverage/index.html.
# Exit code 0 when the tests passed and the report reaches 100 % of the lines
# and 97 % of the branches.
#
# Left out of the run: the tests of the build's own shape, which a coverage
# build does not have (pe_tests: the counters' runtime adds imports and
# size; package.consumer and package.consumer.clang: a consumer's build
# without the counters' runtime).
set -euo pipefail
presets=(x86_64-coverage)
extra_packages=(gcovr)
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

tree=build/x86_64-coverage
find "$tree" -name '*.gcda' -delete
# The counters' files are named by their Unix paths, which a Windows program
# reads as paths on its current drive; Z: is the Unix root under Wine.
tests=0
GCOV_PREFIX=Z: xvfb-run -a -n 130 -s "-screen 0 1024x768x24" \
    ctest --preset x86_64-coverage -E '^(pe_tests|package\.consumer(\.clang)?)$' \
    >"$tree/ctest.log" 2>&1 || tests=$?
tail -n 12 "$tree/ctest.log"

mkdir -p build/coverage
# A program ended by a test while it writes its counts at exit (the
# processes that the tests terminate on purpose) can leave a count that
# gcov prints as negative; such a line is passed over rather than ending the
# report.
report=(gcovr --gcov-executable x86_64-w64-mingw32-gcov --root "$repo"
        --filter 'support/' --filter 'programs/'
        --exclude-unreachable-branches --exclude-throw-branches
        --gcov-ignore-parse-errors -j "$(nproc)")
echo "== lines"
"${report[@]}" "$tree"
echo "== branches"
covered=0
"${report[@]}" --branches --txt - --html-details build/coverage/index.html \
    --fail-under-line 100 --fail-under-branch 97 "$tree" || covered=$?
echo "HTML: build/coverage/index.html"
if [ "$tests" -ne 0 ]; then
    echo "coverage: tests failed (see $tree/ctest.log)" >&2
    exit 1
fi
if [ "$covered" -ne 0 ]; then
    echo "coverage: below 100 % of the lines or 97 % of the branches" >&2
    exit 1
fi

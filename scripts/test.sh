#!/usr/bin/env bash
# The test command: installs what is missing, builds both architectures and
# runs every test under Wine, each architecture in a fresh prefix of its own.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"
status=0
for arch in i686 x86_64; do
    echo "== tests, $arch"
    ctest --preset "$arch" || status=1
done
exit $status

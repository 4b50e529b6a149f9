#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The packaging command: builds both architectures and makes the release
# archive of each installed tree, build/packages/InstallSupport-<version>-<arch>.zip.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"

rm -f build/packages/InstallSupport-*.zip
for arch in i686 x86_64; do
    cpack --preset "$arch" >"build/$arch/cpack.log" 2>&1 || { cat "build/$arch/cpack.log"; exit 1; }
done
ls -l build/packages/InstallSupport-*.zip

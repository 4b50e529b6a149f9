#!/usr/bin/env bash
# The demo: builds both architectures and shows what was built.
set -euo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
cd "$repo"
for arch in i686 x86_64; do
    echo "== $arch"
    for file in bin/CreateMenuShortcuts.exe bin/RemoveMenuShortcuts.exe support/libInstallSupport.a; do
        printf '  %s\n' "$repo/build/$arch/$file"
    done
done

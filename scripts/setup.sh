#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs what is missing on a Debian 12 machine, then configures and builds
# both architectures, or the build presets that the sourcing script names in
# `presets`; a sourcing script that needs more packages names them in
# `extra_packages`. Sourced by test.sh, demo.sh, bench.sh, package.sh and
# coverage.sh.
set -euo pipefail

repo=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
packages=(cmake make g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix mingw-w64-tools
          wine wine64 wine32:i386 xvfb xauth googletest liblnk-utils icoutils
          nsis osslsigncode openssl wixl msitools clang lld clang-tidy clang-format-14
          libclang-rt-14-dev pkgconf)
if [ -n "${extra_packages+set}" ]; then
    packages+=("${extra_packages[@]}")
fi
if [ -z "${presets+set}" ]; then
    presets=(i686 x86_64)
fi

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_missing() {
    local refreshed=no missing=()
    if ! dpkg --print-foreign-architectures | grep -qx i386; then
        as_root dpkg --add-architecture i386
    fi
    for package in "${packages[@]}"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -q
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends \
            "${missing[@]}"
    fi
}

# The trees build side by side, each into a log of its own, shown when it is
# done: one after another, each would leave most cores idle at its links and
# at its configure step.
build_all() {
    local preset pids=() status=0
    for preset in "${presets[@]}"; do
        mkdir -p "$repo/build/$preset"
        (cmake --preset "$preset" -S "$repo" >/dev/null &&
            cmake --build --preset "$preset" -- --no-print-directory -s) \
            >"$repo/build/$preset/build.log" 2>&1 &
        pids+=($!)
    done
    for preset in "${presets[@]}"; do
        wait "${pids[0]}" || status=1
        pids=("${pids[@]:1}")
        cat "$repo/build/$preset/build.log"
    done
    return $status
}

install_missing
# A sourcing script that builds the trees itself, each when it needs it,
# sets build_in_caller.
if [ -z "${build_in_caller+set}" ]; then
    (cd "$repo" && build_all)
fi

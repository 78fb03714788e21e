#!/usr/bin/env bash
# Configures and builds into build/ (or $1, with extra CMake options after it).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
dir=${1:-$root/build}
shift || true
"$root/scripts/install-deps.sh"
launcher=()
# ccache, where present, lets several checkouts of the tree share their compiles.
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
cmake -S "$root" -B "$dir" -G Ninja "${launcher[@]}" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_WERROR=ON "$@" >/dev/null
# JOBS caps the parallel compiles, for machines that build several trees at once.
jobs=${JOBS:-$(nproc)}
cmake --build "$dir" -j "$jobs"

#!/usr/bin/env bash
# Builds Tarvel and runs every test. With CI=true (or --sanitize) the suite runs a second
# time, built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sanitize=false
[[ "${CI:-}" == "true" || "${1:-}" == "--sanitize" ]] && sanitize=true

"$root/scripts/build.sh" "$root/build"
(cd "$root/build" && ctest --output-on-failure -j "$(nproc)")

if $sanitize; then
  "$root/scripts/build.sh" "$root/build-asan" -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_BENCH=OFF
  export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  (cd "$root/build-asan" && ctest --output-on-failure -j "$(nproc)")
fi

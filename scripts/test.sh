#!/usr/bin/env bash
# Builds Tarvel and runs every test. With CI=true (or --sanitize) the suite runs a second
# time, built with AddressSanitizer and UndefinedBehaviorSanitizer, after the fuzz targets.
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
  # The bridge's framing and parsing, and the property-list reader, under libFuzzer (clang),
  # each for a bounded time.
  CC=clang CXX=clang++ cmake -S "$root" -B "$root/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEL_FUZZ=ON -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BUILD_BENCH=OFF >/dev/null
  cmake --build "$root/build-fuzz" --target tarvel_fuzz_protocol tarvel_fuzz_propertylist
  for target in protocol:bridge propertylist:platform; do
    name=${target%%:*} seeds="$root/${target#*:}/fuzz/corpus"
    corpus=$(mktemp -d) && cp "$seeds"/* "$corpus"
    "$root/build-fuzz/bin/tarvel_fuzz_$name" -max_total_time=10 -max_len=4096 "$corpus" 2>"$corpus.log" \
      || { tail -50 "$corpus.log"; exit 1; }
    echo "fuzz_$name: $(tail -1 "$corpus.log")"; rm -rf "$corpus" "$corpus.log"
  done
  (cd "$root/build-asan" && ctest --output-on-failure -j "$(nproc)")
fi

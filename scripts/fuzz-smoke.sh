#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (address and undefined-behaviour sanitizers) and runs
# each for a short, bounded time. Any finding fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${QUANDREL_FUZZ_SECONDS:-30}
BUILD=build/fuzz
ls fuzz/*.cmake >/dev/null 2>&1 || { echo "fuzz-smoke: no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUANDREL_BUILD_FUZZ=ON \
  -DQUANDREL_BUILD_TESTS=OFF -DQUANDREL_BUILD_BENCH=OFF -DQUANDREL_BUILD_GUI=OFF >/dev/null
targets=$(sed -n 's/^ *quandrel_add_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' fuzz/*.cmake)
cmake --build "$BUILD" -j"$(nproc)" --target $targets >/dev/null
status=0
for t in $targets; do
  corpus=fuzz/corpus/$t
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  echo "fuzz-smoke: $t for ${SECONDS_EACH}s"
  if ! (cd "$work" && "$OLDPWD/$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len=4096 -timeout=10 \
        -print_final_stats=0 "$work" >"$work/log" 2>&1); then
    echo "fuzz-smoke: $t found a problem:"; tail -n 40 "$work/log"; status=1
  fi
  rm -rf "$work"
done
exit $status

#!/usr/bin/env bash
# Builds the libFuzzer targets with clang (the project's libraries instrumented for coverage, with
# the address and undefined-behaviour sanitizers) and runs each for a short, bounded time, seeded
# from fuzz/corpus/<target> and the W3C test inputs of its syntax under tests/corpora. Any finding
# fails the run. Prints each target's final coverage ("cov": edges reached, "ft": features).
#   QUANDREL_FUZZ_SECONDS  seconds per target (default 30)
#   QUANDREL_CORPORA       folder holding the W3C suites (default tests/corpora)
set -euo pipefail
cd "$(dirname "$0")/.."
SECONDS_EACH=${QUANDREL_FUZZ_SECONDS:-30}
CORPORA=${QUANDREL_CORPORA:-tests/corpora}
BUILD=build/fuzz
ls fuzz/*.cmake >/dev/null 2>&1 || { echo "fuzz-smoke: no fuzz targets"; exit 0; }
CC=clang CXX=clang++ cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUANDREL_BUILD_FUZZ=ON \
  -DQUANDREL_BUILD_TESTS=OFF -DQUANDREL_BUILD_BENCH=OFF -DQUANDREL_BUILD_GUI=OFF >/dev/null
targets=$(sed -n 's/^ *quandrel_add_fuzzer(\([A-Za-z0-9_]*\).*/\1/p' fuzz/*.cmake)
cmake --build "$BUILD" -j"$(nproc)" --target $targets >/dev/null

# The W3C inputs of each syntax, read as extra seeds (libFuzzer reads folders recursively).
seeds_for() {
  case "$1" in
    fuzz_ntriples) echo "w3c-rdf-tests/rdf-n-triples w3c-rdf-tests/rdf-n-quads" ;;
    fuzz_turtle) echo "w3c-rdf-tests/rdf-turtle" ;;
    fuzz_rdfxml) echo "w3c-rdf-tests/rdf-xml" ;;
    fuzz_jsonld) echo "w3c-jsonld-toRdf/toRdf" ;;
  esac
}

status=0
for t in $targets; do
  corpus=fuzz/corpus/$t
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/ 2>/dev/null || true
  extra=()
  for s in $(seeds_for "$t"); do
    # Until the suites are copied into the project the own corpus alone seeds the run.
    case "$CORPORA" in /*) dir="$CORPORA/$s" ;; *) dir="$PWD/$CORPORA/$s" ;; esac
    [ -d "$dir" ] && extra+=("$dir")
  done
  echo "fuzz-smoke: $t for ${SECONDS_EACH}s (${#extra[@]} W3C seed folders)"
  if ! (cd "$work" && "$OLDPWD/$BUILD/fuzz/$t" -max_total_time="$SECONDS_EACH" -max_len=65536 -timeout=10 \
        -rss_limit_mb=4096 -print_final_stats=1 "$work" "${extra[@]}" >"$work/log" 2>&1); then
    echo "fuzz-smoke: $t found a problem:"; tail -n 40 "$work/log"; status=1
  fi
  # The last status line: "#runs DONE cov: edges ft: features corp: inputs/size ...".
  final=$(grep -E '^#[0-9]+[[:space:]]+(DONE|pulse|NEW|REDUCE)' "$work/log" | tail -n 1 || true)
  [ -n "$final" ] && echo "fuzz-smoke: $t $final"
  rm -rf "$work"
done
exit $status

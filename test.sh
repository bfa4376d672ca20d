#!/usr/bin/env bash
# ./test.sh: install what is missing, build with tests, start a private PostgreSQL, run every test
# through ctest, stop the server again (unless it was already running), exit non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD=build/test
# ccache, when present, makes rebuilds and fresh clones on the same machine cheap.
if command -v ccache >/dev/null 2>&1; then
  export CMAKE_CXX_COMPILER_LAUNCHER=${CMAKE_CXX_COMPILER_LAUNCHER:-ccache}
  export CMAKE_C_COMPILER_LAUNCHER=${CMAKE_C_COMPILER_LAUNCHER:-ccache}
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$PWD} CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
fi
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUANDREL_BUILD_TESTS=ON -DQUANDREL_WERROR=ON >/dev/null
# Keep going past a broken target so every test that did build still runs; the run fails either way.
build_status=0
cmake --build "$BUILD" -j"$(nproc)" -- -k || build_status=$?

was_running=0
bash scripts/pg-local.sh status && was_running=1
bash scripts/pg-local.sh start
# A server someone else started (another run sharing the tree) is left running.
[ $was_running -eq 0 ] && trap 'bash scripts/pg-local.sh stop' EXIT
eval "$(bash scripts/pg-local.sh env)"
export QT_QPA_PLATFORM=offscreen
status=$build_status
[ $build_status -ne 0 ] && echo "test.sh: the build failed; running the tests that built" >&2
# The bounded fuzz runs go first so that ctest's summary is the last thing the run prints.
if [ -x scripts/fuzz-smoke.sh ] && [ "${QUANDREL_SKIP_FUZZ:-0}" != 1 ]; then
  bash scripts/fuzz-smoke.sh || status=1
fi
# The suites without windows once more, built with the address and undefined-behaviour sanitizers
# (leaks are not counted: process-wide caches live until exit on purpose). QUANDREL_SKIP_SANITIZE=1
# leaves them out.
if [ "${QUANDREL_SKIP_SANITIZE:-0}" != 1 ]; then
  ASAN_BUILD=build/asan
  if cmake -S . -B "$ASAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUANDREL_BUILD_TESTS=ON \
       -DQUANDREL_BUILD_GUI=OFF -DQUANDREL_BUILD_BENCH=OFF -DQUANDREL_SANITIZE=ON >/dev/null &&
     cmake --build "$ASAN_BUILD" -j"$(nproc)" >"$ASAN_BUILD.log" 2>&1; then
    echo "test.sh: the suites without windows, under the sanitizers" >&2
    ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
      ctest --test-dir "$ASAN_BUILD" -LE gui -E package_deb -j2 --timeout 1800 >"$ASAN_BUILD/ctest.log" 2>&1 || {
        grep -E "tests passed|\*\*\*Failed|\*\*\*Exception|Timeout|Not Run|SUMMARY" "$ASAN_BUILD/ctest.log" >&2 || true
        echo "test.sh: the sanitizer run failed (details: $ASAN_BUILD/ctest.log)" >&2
        status=1; }
    tail -n 3 "$ASAN_BUILD/ctest.log" | sed 's/^/sanitizers: /' >&2
  else
    tail -n 40 "$ASAN_BUILD.log" >&2
    echo "test.sh: the sanitizer build failed" >&2
    status=1
  fi
fi
# The window tests that take screenshots run once more on Xvfb, saving PNGs under build/screenshots.
if [ $build_status -eq 0 ] && [ "${QUANDREL_SKIP_SCREENSHOTS:-0}" != 1 ]; then
  BUILD="$BUILD" bash scripts/screenshots.sh || status=1
fi
ctest --test-dir "$BUILD" --output-on-failure -j2 --timeout 900 || status=1
exit $status

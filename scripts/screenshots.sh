#!/usr/bin/env bash
# scripts/screenshots.sh: runs the window tests marked as screenshot programs under Xvfb against the
# private PostgreSQL; each saves PNGs of its windows under build/screenshots/. Look at them before
# calling a window done. Builds the tests first when needed (build/test, as ./test.sh does).
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD=${BUILD:-build/test}
if [ ! -f "$BUILD/CTestTestfile.cmake" ]; then
  bash scripts/install-deps.sh
  cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUANDREL_BUILD_TESTS=ON >/dev/null
  cmake --build "$BUILD" -j"$(nproc)"
fi
was_running=0
bash scripts/pg-local.sh status && was_running=1
bash scripts/pg-local.sh start
[ $was_running -eq 0 ] && trap 'bash scripts/pg-local.sh stop' EXIT
eval "$(bash scripts/pg-local.sh env)"
out="$PWD/build/screenshots"
rm -rf "$out" && mkdir -p "$out"
export QUANDREL_SCREENSHOT_DIR="$out"
# A real X server, so the PNGs show what a user sees (fonts, styles, scaling).
xvfb-run -a -s "-screen 0 1600x1000x24" \
  env -u QT_QPA_PLATFORM QT_QPA_PLATFORM=xcb \
  ctest --test-dir "$BUILD" -L screenshots --output-on-failure --timeout 600
n=$(find "$out" -name '*.png' | wc -l)
echo "screenshots: $n PNG files in $out"


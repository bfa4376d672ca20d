#!/usr/bin/env bash
# ./run.sh [args]: install what is missing, build (Release), run quandrel with the arguments.
# Without a named server (postgres_server=/server= argument or PGHOST), a private PostgreSQL is
# started and its connection settings are passed, so the program works out of the box.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD=build/release
buildlog=$(mktemp)
trap 'rm -f "$buildlog"' EXIT
if ! { cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUANDREL_BUILD_TESTS=OFF -DQUANDREL_BUILD_BENCH=OFF &&
       cmake --build "$BUILD" -j"$(nproc)" --target quandrel; } >"$buildlog" 2>&1; then
  tail -n 40 "$buildlog" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

named_server=0
for a in "$@"; do
  case "${a,,}" in postgres_server=*|server=*) named_server=1 ;; esac
done
[ -n "${PGHOST:-}" ] && named_server=1

args=("$@")
if [ $named_server -eq 0 ]; then
  bash scripts/pg-local.sh start
  eval "$(bash scripts/pg-local.sh env)"
  # Only a command-line run takes logon parameters; the window logs on through its dialog.
  # The password reaches the program through PGPASSWORD, never the process list.
  if [ $# -gt 0 ]; then
    args+=("postgres_server=$PGHOST" "postgres_port=$PGPORT" "postgres_username=$PGUSER" "postgres_database=$PGDATABASE")
  fi
fi
rm -f "$buildlog"
trap - EXIT
exec "$BUILD/apps/quandrel/quandrel" "${args[@]}"

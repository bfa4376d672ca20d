#!/usr/bin/env bash
# ./run.sh [args]: install what is missing, build (Release), run quandrel with the arguments.
# Without a named server (postgres_server=/server= or PGHOST), a private PostgreSQL is started.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD=build/release
cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUANDREL_BUILD_TESTS=OFF -DQUANDREL_BUILD_BENCH=OFF >/dev/null
cmake --build "$BUILD" -j"$(nproc)" --target quandrel >/dev/null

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
  if [ $# -gt 0 ]; then
    has_session_logon=0
    for a in "$@"; do case "${a,,}" in session=*|workspace=*) has_session_logon=1 ;; esac; done
    args+=("postgres_server=$PGHOST" "postgres_port=$PGPORT" "postgres_username=$PGUSER" "postgres_database=$PGDATABASE")
  fi
fi
exec "$BUILD/apps/quandrel/quandrel" "${args[@]}"

#!/usr/bin/env bash
# ./run.sh [args]: install what is missing, build (Release) quandrel and quandrel-rdf, run quandrel
# with the arguments (quandrel-rdf is then build/release/apps/quandrel-rdf/quandrel-rdf).
# Without a named server (postgres_server=/server= argument, a [TargetDB] section in the session
# file, or PGHOST), a private PostgreSQL is started and its connection settings are passed, so the
# program works out of the box.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps.sh
BUILD=build/release
buildlog=$(mktemp)
trap 'rm -f "$buildlog"' EXIT
# Configured once; later runs only ask the build whether anything changed (it re-runs cmake itself
# when a CMakeLists.txt did). The first build takes minutes, so it shows its progress.
first_build=0
[ -f "$BUILD/CMakeCache.txt" ] || first_build=1
build() {
  if [ $first_build -eq 1 ]; then
    cmake -S . -B "$BUILD" -DCMAKE_BUILD_TYPE=Release -DQUANDREL_BUILD_TESTS=OFF -DQUANDREL_BUILD_BENCH=OFF &&
      cmake --build "$BUILD" -j"$(nproc)" --target quandrel quandrel-rdf
  else
    cmake --build "$BUILD" -j"$(nproc)" --target quandrel quandrel-rdf
  fi
}
if [ $first_build -eq 1 ]; then
  echo "run.sh: first build of quandrel (a few minutes)" >&2
  status=0
  { build 2>&1 || echo "run.sh-build-status $?"; } | tee "$buildlog" |
    { grep --line-buffered -E '^\[ *[0-9]+%\]' >&2 || true; }
  if grep -q '^run.sh-build-status' "$buildlog"; then status=1; fi
else
  status=0
  build >"$buildlog" 2>&1 || status=$?
fi
if [ "$status" -ne 0 ]; then
  tail -n 40 "$buildlog" >&2
  echo "run.sh: the build failed" >&2
  exit 1
fi

# A server is named by a postgres_server=/server= argument or by the session file's [TargetDB]
# section; otherwise the PG* environment (or, without PGHOST, the private cluster) is passed on.
named_server=0
session_file=""
for a in "$@"; do
  case "${a,,}" in
    postgres_server=*|server=*) named_server=1 ;;
    session=*) session_file="${a#*=}" ;;
  esac
done
if [ -n "$session_file" ] && [ -f "$session_file" ] && grep -qiE '^[[:space:]]*\[TargetDB\]' "$session_file"; then
  named_server=1
  # A session saved against the private cluster names it but keeps no password (that came from
  # PGPASSWORD): the cluster is started and its password handed on the same way.
  if [ -z "${PGHOST:-}" ] && [ -z "${PGPASSWORD:-}" ] &&
     awk -F'[[:space:]]*=[[:space:]]*' '{ sub(/\r$/, "") } tolower($0) ~ /^[[:space:]]*\[/ { s = tolower($0) ~ /\[targetdb\]/ }
       s && tolower($1) == "server" { host = $2 } s && tolower($1) == "password" { pw = $2 }
       END { exit !((host == "127.0.0.1" || host == "localhost") && pw == "") }' "$session_file"; then
    bash scripts/pg-local.sh start
    eval "$(bash scripts/pg-local.sh env | grep '^export PGPASSWORD=')"
  fi
fi
case "${1:-}" in --help|-h|--version) named_server=1 ;; esac

args=("$@")
if [ $# -gt 0 ] && [ $named_server -eq 0 ]; then
  if [ -z "${PGHOST:-}" ]; then
    bash scripts/pg-local.sh start
    eval "$(bash scripts/pg-local.sh env)"
  fi
  # The password reaches the program through PGPASSWORD, never the process list.
  args+=("postgres_server=$PGHOST" "postgres_port=${PGPORT:-5432}"
         "postgres_username=${PGUSER:-$(id -un)}" "postgres_database=${PGDATABASE:-${PGUSER:-$(id -un)}}")
elif [ $# -eq 0 ] && [ -z "${PGHOST:-}" ]; then
  # The window logs on through its dialog; a local server is there to log on to.
  bash scripts/pg-local.sh start
  eval "$(bash scripts/pg-local.sh env)"
fi
rm -f "$buildlog"
trap - EXIT
exec "$BUILD/apps/quandrel/quandrel" "${args[@]}"

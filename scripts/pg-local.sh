#!/usr/bin/env bash
# A private, throwaway PostgreSQL 15 cluster for tests and the default run.
#   scripts/pg-local.sh start   start (or reuse) the cluster
#   scripts/pg-local.sh stop    stop it
#   scripts/pg-local.sh env     print its connection settings as shell exports
#   scripts/pg-local.sh status  exit 0 when it is running
# The cluster lives under $QUANDREL_PG_DIR (default: <project>/build/pg).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
PGDIR=${QUANDREL_PG_DIR:-$here/build/pg}
DATA=$PGDIR/data
PGBIN=${PGBIN:-/usr/lib/postgresql/15/bin}
PORTFILE=$PGDIR/port
# Password of the throwaway superuser; host connections use scram so logon failures can be tested.
PGPASS_LOCAL=${QUANDREL_PG_PASSWORD:-quandrel}

as_pg() { if [ "$(id -u)" -eq 0 ]; then runuser -u postgres -- "$@"; else "$@"; fi; }

# The port the checkout used last, while it is free, so that a restarted server keeps the address
# the window's recent logons remember; otherwise any free port.
LASTPORTFILE=$PGDIR/last-port
free_port() {
  python3 - "$(cat "$LASTPORTFILE" 2>/dev/null || echo 0)" <<'PY'
import socket, sys
def try_bind(port):
    s = socket.socket()
    try:
        s.bind(("127.0.0.1", port))
        return s.getsockname()[1]
    except OSError:
        return None
    finally:
        s.close()
last = int(sys.argv[1]) if sys.argv[1].isdigit() else 0
print((last and try_bind(last)) or try_bind(0))
PY
}

running() { [ -f "$DATA/postmaster.pid" ] && as_pg "$PGBIN/pg_ctl" -D "$DATA" status >/dev/null 2>&1; }

init_cluster() {
  rm -rf "$DATA"
  mkdir -p "$PGDIR"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$PGDIR"
  local pw=$PGDIR/pwfile
  printf '%s\n' "$PGPASS_LOCAL" > "$pw"
  chmod 600 "$pw"
  [ "$(id -u)" -eq 0 ] && chown postgres:postgres "$pw"
  as_pg "$PGBIN/initdb" -D "$DATA" -U postgres --pwfile="$pw" -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$PGDIR/initdb.log" 2>&1 || {
      cat "$PGDIR/initdb.log" >&2; rm -rf "$DATA"; exit 1; }
  rm -f "$pw"
  cat >>"$DATA/postgresql.conf" <<CONF
listen_addresses = '127.0.0.1'
unix_socket_directories = '$DATA'
fsync = off
synchronous_commit = off
full_page_writes = off
max_connections = 100
CONF
}

start() {
  if running && [ -f "$PORTFILE" ]; then return 0; fi
  # Anything half-made (no PG_VERSION) or left by a crash that does not start is replaced.
  if [ ! -f "$DATA/PG_VERSION" ]; then init_cluster; fi
  as_pg "$PGBIN/pg_ctl" -D "$DATA" stop -m immediate >/dev/null 2>&1 || true
  rm -f "$DATA/postmaster.pid"
  local port
  port=$(free_port)
  if ! as_pg "$PGBIN/pg_ctl" -D "$DATA" -o "-p $port -k $DATA" -l "$PGDIR/server.log" -w -t 30 start >/dev/null; then
    echo "pg-local: start failed, re-creating the cluster" >&2
    init_cluster
    rm -f "$LASTPORTFILE"
    port=$(free_port)
    as_pg "$PGBIN/pg_ctl" -D "$DATA" -o "-p $port -k $DATA" -l "$PGDIR/server.log" -w -t 30 start >/dev/null || {
      tail -n 20 "$PGDIR/server.log" >&2; exit 1; }
  fi
  echo "$port" >"$PORTFILE"
  echo "$port" >"$LASTPORTFILE"
}

stop() {
  if [ -f "$DATA/PG_VERSION" ]; then
    as_pg "$PGBIN/pg_ctl" -D "$DATA" stop -m fast -w >/dev/null 2>&1 || true
  fi
  rm -f "$PORTFILE"
}

env_out() {
  [ -f "$PORTFILE" ] || { echo "pg-local: not running" >&2; exit 1; }
  echo "export PGHOST=127.0.0.1"
  echo "export PGPORT=$(cat "$PORTFILE")"
  echo "export PGUSER=postgres"
  echo "export PGPASSWORD=$PGPASS_LOCAL"
  echo "export PGDATABASE=postgres"
  echo "export QUANDREL_PG_SOCKET_DIR=$DATA"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) env_out ;;
  status) running && [ -f "$PORTFILE" ] ;;
  *) echo "usage: $0 start|stop|env|status" >&2; exit 2 ;;
esac

#!/usr/bin/env bash
# Starts or stops a throw-away PostgreSQL server for the journal tests.
#   pg-server.sh start DIR PORT PASSWORD   (prints nothing; exit 0 when it runs)
#   pg-server.sh stop DIR
# The server keeps everything in DIR, listens on 127.0.0.1:PORT and has one
# user "quillon" with PASSWORD. PostgreSQL refuses to run as root, so as root
# it runs as the system user postgres.
set -euo pipefail
bindir="$(ls -d /usr/lib/postgresql/*/bin 2>/dev/null | sort -V | tail -n1)"
[ -x "$bindir/initdb" ] || { echo "pg-server.sh: PostgreSQL is not installed" >&2; exit 3; }
run=()
if [ "$(id -u)" -eq 0 ]; then
  run=(runuser -u postgres --)
fi
dir="$2"
case "$1" in
start)
  port="$3"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir" && chmod 700 "$dir"
  printf '%s\n' "$4" > "$dir/pw"
  [ "$(id -u)" -eq 0 ] && chown postgres "$dir/pw"
  "${run[@]}" "$bindir/initdb" -D "$dir/data" -U quillon -A scram-sha-256 --pwfile="$dir/pw" \
      --no-sync -E UTF8 >"$dir/initdb.log" 2>&1 || { cat "$dir/initdb.log" >&2; exit 1; }
  rm -f "$dir/pw"
  "${run[@]}" "$bindir/pg_ctl" -D "$dir/data" -w -t 60 -l "$dir/server.log" \
      -o "-p $port -k $dir -c listen_addresses=127.0.0.1 -c fsync=off" start >/dev/null \
      || { cat "$dir/server.log" >&2; exit 1; }
  ;;
stop)
  [ -d "$dir/data" ] && "${run[@]}" "$bindir/pg_ctl" -D "$dir/data" -m immediate stop >/dev/null 2>&1 || true
  ;;
esac

#!/usr/bin/env bash
# Runs a command inside a private D-Bus session with its own unlocked
# gnome-keyring (Secret Service), so that the tests store and read passwords
# through the real keyring path without touching the user's own keyring.
# Usage: scripts/with-keyring.sh COMMAND [ARGS...]
set -euo pipefail

if [ "${QUILLON_KEYRING_SESSION:-}" != "1" ]; then
  if ! command -v dbus-run-session >/dev/null || ! command -v gnome-keyring-daemon >/dev/null; then
    echo "with-keyring: dbus-run-session or gnome-keyring-daemon missing; running without a keyring" >&2
    exec "$@"
  fi
  exec dbus-run-session -- env QUILLON_KEYRING_SESSION=1 "$0" "$@"
fi

tmp="$(mktemp -d)"
mkdir -p "$tmp/data" "$tmp/runtime"
chmod 700 "$tmp/runtime"
# The keyring files and the daemon's control socket live in the scratch folder.
XDG_DATA_HOME="$tmp/data" XDG_RUNTIME_DIR="$tmp/runtime" \
  gnome-keyring-daemon --foreground --unlock --components=secrets \
  < <(printf '%s' 'quillon-test-keyring') >"$tmp/daemon.log" 2>&1 &
daemon=$!
cleanup() {
  kill "$daemon" 2>/dev/null || true
  wait "$daemon" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

# Wait until the Secret Service is on the bus (at most about 15 s).
up=0
for _ in $(seq 150); do
  if dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
       org.freedesktop.DBus.ListNames 2>/dev/null | grep -q '"org.freedesktop.secrets"'; then
    up=1
    break
  fi
  sleep 0.1
done
if [ "$up" != 1 ]; then
  echo "with-keyring: the keyring did not come up; its log follows" >&2
  cat "$tmp/daemon.log" >&2 || true
fi

# Tests that need the keyring fail instead of skipping inside this session.
export QUILLON_REQUIRE_KEYRING=1
set +e
"$@"
status=$?
set -e
exit "$status"

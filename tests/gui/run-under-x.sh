#!/usr/bin/env bash
# Runs a test program on a virtual X server (Xvfb) with a window manager
# (openbox; xprop of x11-utils tells when it is ready), under Qt's xcb platform plugin: what focus, stacking, geometry and
# the end of the program look like on a real desktop, which the offscreen
# platform does not show. Usage: run-under-x.sh PROGRAM [ARGS...]
set -euo pipefail
for tool in Xvfb openbox; do
  command -v "$tool" >/dev/null || { echo "run-under-x.sh: $tool is missing (scripts/setup.sh installs it)" >&2; exit 1; }
done
scratch="$(mktemp -d)"
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# A screen of 1280x800: smaller than most desktops, so placement is tested.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp 3>"$scratch/display" 2>"$scratch/xvfb.log" &
pids+=($!)
for _ in $(seq 100); do [ -s "$scratch/display" ] && break; sleep 0.05; done
[ -s "$scratch/display" ] || { echo "run-under-x.sh: Xvfb did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }
export DISPLAY=":$(head -n1 "$scratch/display")"
HOME="$scratch" openbox --sm-disable >"$scratch/openbox.log" 2>&1 &
pids+=($!)
# The window manager owns the screen once it has set its check window.
for _ in $(seq 100); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q window && break
  sleep 0.05
done
export QT_QPA_PLATFORM=xcb
"$@"

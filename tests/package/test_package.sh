#!/usr/bin/env bash
# The Debian package, built and installed as a user would get it: cpack makes
# the .deb from the build folder; it is installed into a scratch root, and the
# installed programs run from there, finding their data in the installed
# share folder (never in the build or source tree):
#   - every program's --version and a decode of a sample telegram,
#   - quillon-sim on the installed demo scenario, read by the installed CLI,
#   - the window started offscreen on the demo bus in German (scenario and
#     translation taken from the installed data folder) and closed.
# Usage: test_package.sh BUILD_DIR SAMPLE_FRAME.hex
set -euo pipefail
build="$(cd "$1" && pwd)"
sample="$2"

scratch="$(mktemp -d)"
sim_pid=""
gui_pid=""
cleanup() {
  if [ -n "$gui_pid" ]; then pkill -KILL -P "$gui_pid" 2>/dev/null || true; kill "$gui_pid" 2>/dev/null || true; fi
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

# --- The package ----------------------------------------------------------------
(cd "$build" && cpack -G DEB -B "$scratch/pkg" >"$scratch/cpack.log" 2>&1) || { cat "$scratch/cpack.log" >&2; fail "cpack"; }
deb="$(ls "$scratch"/pkg/quillon3_*.deb)"
echo "package: $(basename "$deb")"

depends="$(dpkg-deb -f "$deb" Depends)"
echo "Depends: $depends"
# The package names that Depends declares (each alternative).
declared="$(tr ',|' '\n\n' <<<"$depends" | awk 'NF { print $1 }')"
# Every library the installed programs need is declared through its package.
dpkg-deb -x "$deb" "$scratch/unpacked"
ldconfig -p >"$scratch/ldconfig"
for program in "$scratch"/unpacked/usr/bin/* "$scratch"/unpacked/usr/libexec/quillon3/*; do
  for soname in $(readelf -d "$program" | sed -nE 's/.*\(NEEDED\).*\[(.*)\]/\1/p'); do
    file="$(awk -v s="$soname" '$1 == s && /x86-64/ && !f { print $NF; f = 1 }' "$scratch/ldconfig")"
    [ -n "$file" ] || file="$(awk -v s="$soname" '$1 == s && !f { print $NF; f = 1 }' "$scratch/ldconfig")"
    [ -n "$file" ] || fail "$(basename "$program") needs $soname, which this machine lacks"
    owner="$(dpkg -S "$file" 2>/dev/null || dpkg -S "$(readlink -f "$file")" 2>/dev/null || dpkg -S "${file#/usr}" 2>/dev/null)" ||
      fail "no package owns $file"
    owner="${owner%%:*}"
    grep -qxF "$owner" <<<"$declared" || fail "$(basename "$program") needs $soname of $owner, which Depends does not name"
  done
done
# What Qt loads rather than links: the platform plugins and the JPEG reader,
# from a declared package.
for plugin in platforms/libqxcb.so platforms/libqoffscreen.so imageformats/libqjpeg.so; do
  owner="$(dpkg -S "/usr/lib/x86_64-linux-gnu/qt6/plugins/$plugin" 2>/dev/null)" || fail "no package owns the Qt plugin $plugin"
  owner="${owner%%:*}"
  grep -qxF "$owner" <<<"$declared" || fail "the Qt plugin $plugin comes with $owner, which Depends does not name"
done
# Every declared dependency is satisfied on this machine (one alternative of each).
IFS=',' read -ra items <<<"$depends"
for item in "${items[@]}"; do
  ok=""
  IFS='|' read -ra alternatives <<<"$item"
  for alt in "${alternatives[@]}"; do
    name="$(awk '{print $1}' <<<"$alt")"
    constraint="$(sed -nE 's/.*\(([<>=]+) *([^)]*)\).*/\1 \2/p' <<<"$alt")"
    installed="$(dpkg-query -W -f='${Version}' "$name" 2>/dev/null)" || continue
    if [ -z "$constraint" ]; then ok=1; break; fi
    op="$(awk '{print $1}' <<<"$constraint")"; ver="$(awk '{print $2}' <<<"$constraint")"
    case "$op" in ">=") op=ge ;; "<=") op=le ;; ">>") op=gt ;; "<<") op=lt ;; "=") op=eq ;; esac
    dpkg --compare-versions "$installed" "$op" "$ver" && { ok=1; break; }
  done
  [ -n "$ok" ] || fail "dependency not satisfied on this machine: $item"
done

dpkg-deb -c "$deb" >"$scratch/contents"
for f in usr/bin/quillon usr/bin/quillon-cli usr/bin/quillon-sim usr/libexec/quillon3/quillon-cli-full \
         usr/share/quillon3/scenarios/demo.json usr/share/quillon3/translations/quillon_de.qm \
         usr/share/quillon3/help/en/index.html usr/share/quillon3/help/de/index.html usr/share/quillon3/images/Unknown.jpg \
         usr/share/quillon3/udev/60-quillon3-mbus.rules usr/share/applications/quillon3.desktop \
         usr/share/icons/hicolor/scalable/apps/quillon3.svg usr/share/icons/hicolor/256x256/apps/quillon3.png \
         usr/share/man/man1/quillon-cli.1 usr/share/man/man1/quillon-sim.1; do
  grep -q " \./$f\$" "$scratch/contents" || fail "the package lacks /$f"
done

# --- Installed into a scratch root ------------------------------------------------
# dpkg -i into a root of its own (its own package database; the dependencies
# live in the machine's, checked above). dpkg needs root for that; as a user
# the package is unpacked instead.
root="$scratch/root"
if [ "$(id -u)" -eq 0 ]; then
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  : >"$root/var/lib/dpkg/status"
  dpkg --root="$root" --force-depends --force-script-chrootless --log=/dev/null -i "$deb" >"$scratch/dpkg.log" 2>&1 ||
    { cat "$scratch/dpkg.log" >&2; fail "dpkg -i"; }
  status="$(dpkg-query --admindir="$root/var/lib/dpkg" -W -f='${Status}' quillon3)"
  [ "$status" = "install ok installed" ] || fail "dpkg lists quillon3 as '$status'"
else
  dpkg-deb -x "$deb" "$root"
fi
bin="$root/usr/bin"
# A user of their own: settings, runtime folder and instance lock in the scratch folder.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"

for program in quillon quillon-cli quillon-sim; do
  version="$(env -u DISPLAY -u WAYLAND_DISPLAY "$bin/$program" --version)"
  grep -q "^$program (Quillon 3) [0-9]" <<<"$version" || fail "$program --version: $version"
  grep -q "^Qt 6\." <<<"$version" || fail "$program --version names no Qt version: $version"
done
grep -q "quillon-cli" "$root/usr/share/man/man1/quillon-cli.1" || fail "man page of quillon-cli"

"$bin/quillon-cli" decode --json "$(tr -d ' \n' <"$sample")" >"$scratch/decode.json"
grep -q '"records":\[{' "$scratch/decode.json" || fail "decode of the sample gave no records"

# The simulator on the installed demo scenario, read by the installed CLI.
"$bin/quillon-sim" --scenario "$root/usr/share/quillon3/scenarios/demo.json" --link "$scratch/bus" >"$scratch/sim.out" &
sim_pid=$!
for _ in $(seq 100); do [ -e "$scratch/bus" ] && break; sleep 0.1; done
[ -e "$scratch/bus" ] || fail "quillon-sim made no line"
"$bin/quillon-cli" read --port "$scratch/bus" --address 1 --json >"$scratch/read.json" || fail "read from the simulator"
grep -q '"records":\[{' "$scratch/read.json" || fail "the read gave no records"
kill "$sim_pid"; wait "$sim_pid" 2>/dev/null || true; sim_pid=""

# The window on the demo bus, in German, offscreen. It must take the demo
# scenario and the German translation from the installed data folder.
mkdir -p "$XDG_CONFIG_HOME/Quillon 3"
printf '[General]\nLanguage=de\n' >"$XDG_CONFIG_HOME/Quillon 3/3.6.conf"
share="$root/usr/share/quillon3"
QT_QPA_PLATFORM=offscreen strace -f -qq -e trace=openat -e signal=none -o "$scratch/gui.trace" \
  "$bin/quillon" --demo >"$scratch/gui.log" 2>&1 &
gui_pid=$!
seen=""
for _ in $(seq 300); do
  if grep -q "\"$share/scenarios/demo.json\"" "$scratch/gui.trace" 2>/dev/null &&
     grep -q "\"$share/translations/quillon_de.qm\"" "$scratch/gui.trace" 2>/dev/null; then
    seen=1; break
  fi
  kill -0 "$gui_pid" 2>/dev/null || break
  sleep 0.1
done
kill -0 "$gui_pid" 2>/dev/null || { cat "$scratch/gui.log" >&2; fail "the window ended at start"; }
[ -n "$seen" ] || { cat "$scratch/gui.log" >&2; fail "the window did not take its data from $share"; }
# Closed as the desktop closes it at log-out; strace ends with it.
pkill -TERM -P "$gui_pid" || true
wait "$gui_pid" 2>/dev/null || true
gui_pid=""
echo "installed package: programs run and find their data"

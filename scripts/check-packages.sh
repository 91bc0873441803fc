#!/usr/bin/env bash
# Checks that the build needs no Debian package that a new machine lacks and
# scripts/setup.sh does not install.
#
# A machine that has built the project before may hold packages that came
# along once (a Recommends, a manual install): the build works there and fails
# on a new machine. So this check traces what configuring and building really
# read from system folders, maps each file to the package that owns it, and
# requires each such package to be either on a new machine (the list in
# scripts/new-machine-packages.txt, a copy of the platform's list) or in the dependency closure
# (Depends and Pre-Depends, never Recommends) of scripts/packages.txt.
#
# What is traced:
#   - a configure of the project into a scratch folder under strace (every file
#     opened and every program started: CMake package files, compilers, Qt's
#     tools);
#   - the header dependencies the compiler recorded for every object of the
#     given build folders (ninja -t deps) and every absolute path in their
#     build commands (libraries linked, tools run).
#
# Usage: scripts/check-packages.sh [--without PKG]... [--proves PKG]... BUILD_DIR...
#   --without PKG   check as if PKG were not in scripts/packages.txt
#   --proves PKG    after the check, also show that it would name PKG as
#                   missing were PKG not in scripts/packages.txt (fails if not):
#                   the check's own test against a fault it must catch
# Exit codes: 0 every package accounted for, 1 a package missing (named on
# stderr), 2 the check could not run.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
new_machine="${QUILLON_NEW_MACHINE_PACKAGES:-$root/scripts/new-machine-packages.txt}"

without=()
proves=()
build_dirs=()
while [ $# -gt 0 ]; do
  case "$1" in
    --without) without+=("$2"); shift 2 ;;
    --proves) proves+=("$2"); shift 2 ;;
    -*) echo "check-packages: unknown option $1" >&2; exit 2 ;;
    *) build_dirs+=("$1"); shift ;;
  esac
done
[ ${#build_dirs[@]} -gt 0 ] || { echo "check-packages: no build folder given" >&2; exit 2; }
[ -r "$new_machine" ] || { echo "check-packages: $new_machine not found" >&2; exit 2; }
for tool in strace dpkg apt-cache ninja; do
  command -v "$tool" >/dev/null || { echo "check-packages: $tool missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# --- 1. The files read --------------------------------------------------------
# The configure step, traced. Successful opens and program starts only; a file
# that was looked for and not found is no dependency.
cmake_args=(-G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo)
strace -f -qq -e trace=open,openat,execve -e signal=none -o "$work/trace" \
  cmake -S "$root" -B "$work/configure" "${cmake_args[@]}" >"$work/configure.log" 2>&1 || {
  echo "check-packages: the traced configure failed:" >&2
  tail -20 "$work/configure.log" >&2
  exit 1
}
grep -v ' = -1 ' "$work/trace" | grep -oE '"/[^"]+"' | tr -d '"' >"$work/files.raw"

# The build steps: recorded header dependencies and the paths in the commands.
for dir in "${build_dirs[@]}"; do
  [ -f "$dir/build.ninja" ] || { echo "check-packages: $dir is not a configured build folder" >&2; exit 2; }
  ninja -C "$dir" -t deps | grep -E '^ +/' | sed 's/^ *//' >>"$work/files.raw"
  ninja -C "$dir" -t commands | tr ' ;:"=' '\n\n\n\n\n' | grep -E '^/(usr|lib|etc|opt)/' >>"$work/files.raw" || true
done

# System folders only (the project, the scratch folders and the user's own
# files are not installed by packages), regular files only (a folder belongs to
# many packages), each named by its real path as well.
grep -E '^/(usr|lib|lib64|bin|sbin|etc|opt)/' "$work/files.raw" | sort -u >"$work/files.sys"
: >"$work/files"
while IFS= read -r f; do
  [ -f "$f" ] || continue
  printf '%s\n' "$f" >>"$work/files"
  real="$(readlink -f "$f")"
  [ "$real" != "$f" ] && printf '%s\n' "$real" >>"$work/files"
done <"$work/files.sys"
sort -u -o "$work/files" "$work/files"

# --- 2. Their packages -------------------------------------------------------
# dpkg lists a file under the path it shipped it at; with /lib merged into
# /usr/lib a file may be known under the other name, so both are asked.
sed -E 's#^/usr/(lib|lib64|bin|sbin)/#/\1/#' "$work/files" >"$work/files.alt"
cat "$work/files" "$work/files.alt" | sort -u >"$work/files.query"
# dpkg -S prints "pkg[:arch][, pkg…]: path" for owned files and complains
# about the others (files made on the machine, such as caches); batches keep
# the argument list short.
xargs -d '\n' -n 500 dpkg -S <"$work/files.query" 2>/dev/null >"$work/owners" || true
# pkg<TAB>path, one line per owning package.
awk -F': ' '{ n = split($1, p, ", "); for (i = 1; i <= n; i++) { sub(/:.*/, "", p[i]); print p[i] "\t" $2 } }' \
  "$work/owners" | grep -v '^diversion by' | sort -u >"$work/used"

# --- 3. The packages a new machine has and setup.sh brings -------------------
# allowed_packages FILE PKG...: writes to FILE the packages a new machine has
# plus scripts/packages.txt less the given ones, with their dependency closure.
allowed_packages() {
  local out="$1"; shift
  awk -F'\t' '$1 == "apt" { sub(/:.*/, "", $2); print $2 }' "$new_machine" >"$out"
  sed -e 's/#.*//' "$root/scripts/packages.txt" | xargs -n1 | sort -u >"$work/listed"
  for p in "$@"; do
    grep -vxF "$p" "$work/listed" >"$work/listed.tmp" || true
    mv "$work/listed.tmp" "$work/listed"
  done
  xargs apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances <"$work/listed" 2>/dev/null |
    grep -E '^[a-z0-9]' | sed 's/:.*//' >>"$out"
  cat "$work/listed" >>"$out"
  sort -u -o "$out" "$out"
}

if ! apt-cache show qt6-base-dev >/dev/null 2>&1; then
  # No package lists yet (a machine that never ran apt-get update).
  sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo -n)
  "${sudo[@]}" apt-get update -q >/dev/null
fi
allowed_packages "$work/allowed" "${without[@]}"

# --- 4. The verdict ------------------------------------------------------------
cut -f1 "$work/used" | sort -u >"$work/used.pkgs"
comm -23 "$work/used.pkgs" "$work/allowed" >"$work/missing"
used_count="$(wc -l <"$work/used.pkgs")"
file_count="$(wc -l <"$work/files")"
if [ -s "$work/missing" ]; then
  echo "check-packages: the build reads files of packages that a new machine lacks and scripts/packages.txt does not bring:" >&2
  while IFS= read -r p; do
    example="$(awk -F'\t' -v p="$p" '$1 == p { print $2; exit }' "$work/used")"
    echo "  missing package: $p (for example $example)" >&2
  done <"$work/missing"
  exit 1
fi
echo "check-packages: $file_count system files read, from $used_count packages; each is on a new machine or installed by scripts/setup.sh"

for p in "${proves[@]}"; do
  allowed_packages "$work/allowed.less" "${without[@]}" "$p"
  if comm -23 "$work/used.pkgs" "$work/allowed.less" | grep -qxF "$p"; then
    echo "check-packages: without $p in scripts/packages.txt the check would name it as missing"
  else
    echo "check-packages: the check would not notice $p missing from scripts/packages.txt" >&2
    exit 1
  fi
done

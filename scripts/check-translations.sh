#!/usr/bin/env bash
# Checks the translations: lupdate, run over the sources into a scratch copy of
# each .ts file, must find every user-visible text already there (no text
# outside the .ts files, no tr() call it cannot place) and no entry may be
# unfinished. Prints what is missing and fails when anything is.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
lupdate="$(command -v lupdate || true)"
[ -n "$lupdate" ] || lupdate=/usr/lib/qt6/bin/lupdate
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
status=0
for ts in "$root"/translations/*.ts; do
  copy="$scratch/$(basename "$ts")"
  cp "$ts" "$copy"
  "$lupdate" -locations none "$root/src" -ts "$copy" >"$scratch/lupdate.log" 2>&1
  if grep -E "cannot be called without context" "$scratch/lupdate.log"; then
    echo "check-translations: tr() calls lupdate cannot place (above)" >&2
    status=1
  fi
  if ! cmp -s <(grep -v '<location' "$ts") <(grep -v '<location' "$copy"); then
    echo "check-translations: $(basename "$ts") is not up to date with the sources (run lupdate):" >&2
    diff <(grep -v '<location' "$ts") <(grep -v '<location' "$copy") | grep '^[<>].*<source>' | head -20 >&2 || true
    status=1
  fi
  unfinished=$(grep -c 'type="unfinished"' "$copy" || true)
  if [ "$unfinished" -ne 0 ]; then
    echo "check-translations: $(basename "$ts") has $unfinished unfinished entries:" >&2
    grep -B1 'type="unfinished"' "$copy" | grep '<source>' | head -20 >&2
    status=1
  fi
done
exit $status

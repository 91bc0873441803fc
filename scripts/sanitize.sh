#!/usr/bin/env bash
# The decoder under AddressSanitizer and UndefinedBehaviorSanitizer: a small
# clang build of the M-Bus layer with its tests and the libFuzzer targets, the
# tests under CTest, then each fuzz target for a bounded time on a scratch
# copy of the sample telegrams (the repository's files are never written).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
dir="$root/build-asan"
seconds="${QUILLON_FUZZ_SECONDS:-30}"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLON_DECODER_ONLY=ON -DQUILLON_SANITIZE=ON -DQUILLON_BUILD_GUI=OFF -DQUILLON_BUILD_BENCH=OFF \
  -DCMAKE_CXX_COMPILER=clang++
cmake --build "$dir" --parallel "$(nproc)"

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:strict_string_checks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
(cd "$dir" && ctest --output-on-failure --parallel "$(nproc)" --timeout 600)

scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT
# Seeds: the sample frames as bytes for the frame target, as text for the input target.
mkdir -p "$scratch/bytes" "$scratch/text"
for f in "$root"/tests/data/telegrams/frames/*.hex "$root"/tests/data/telegrams/error-frames/*.hex; do
  name="$(basename "$f" .hex)"
  cp "$f" "$scratch/text/$name"
  out=""
  for b in $(cat "$f"); do out+="\\x$b"; done
  printf "%b" "$out" > "$scratch/bytes/$name"
done

for target in "$dir"/fuzz/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  name="$(basename "$target")"
  seeds="$scratch/bytes"
  [ "$name" = "fuzz_decode_input" ] && seeds="$scratch/text"
  corpus="$scratch/corpus-$name"
  mkdir -p "$dir/fuzz-artifacts"
  mkdir -p "$corpus"
  echo "== $name: ${seconds}s"
  "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$dir/fuzz-artifacts/" "$corpus" "$seeds"
done

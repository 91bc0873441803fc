#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs every test through CTest,
# then the sanitizer run of the decoder, the translation check, then the check that a new machine
# gets every package the build needs from scripts/setup.sh.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
(cd "$root/build" && "$root/scripts/with-keyring.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600)
"$root/scripts/sanitize.sh"
# Every user-visible text is in the translations and the German one is complete.
"$root/scripts/check-translations.sh"
# Qt Charts' CMake package needs libqt6opengl6-dev, which only a Recommends
# brings: the check must keep naming it if it ever left the list.
"$root/scripts/check-packages.sh" --proves libqt6opengl6-dev "$root/build" "$root/build-asan"

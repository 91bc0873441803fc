#!/usr/bin/env bash
# Sets everything up on a fresh machine and runs every test through CTest.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
export QT_QPA_PLATFORM=offscreen
cd "$root/build"
"$root/scripts/with-keyring.sh" ctest --output-on-failure --parallel "$(nproc)" --timeout 600
"$root/scripts/sanitize.sh"

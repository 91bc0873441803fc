#!/usr/bin/env bash
# Sets everything up on a fresh machine and starts the tool.
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/bin/quillon-cli" --help

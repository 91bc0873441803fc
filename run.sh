#!/usr/bin/env bash
# Sets everything up on a fresh machine and starts the window on the demo bus
# (a simulated M-Bus with one meter of every type), so it works without an
# adapter. Arguments go to the window (for example --scenario FILE).
set -euo pipefail
root="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
"$root/scripts/setup.sh"
exec "$root/build/bin/quillon" --demo "$@"

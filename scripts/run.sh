#!/usr/bin/env bash
# Builds Nocto for this machine and runs it with the given arguments.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  scripts/deps.sh build
  cmake --preset linux
  cmake --build --preset linux
) >&2 >/dev/null
exec "$root/build/linux/nocto" "$@"

#!/usr/bin/env bash
# Builds Nocto and its tests and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

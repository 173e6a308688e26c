#!/usr/bin/env bash
# Builds Nocto and its tests for Linux and for Windows (cross-built with
# MinGW-w64) and runs every test: the Windows ones under Wine, in a throwaway
# prefix inside build/windows.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

cmake --preset windows
cmake --build --preset windows
ctest --preset windows

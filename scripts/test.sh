#!/usr/bin/env bash
# Runs the house checks (scripts/check.sh), then builds Nocto and its tests
# for Linux and for Windows (cross-built with MinGW-w64) and runs every test:
# the Windows ones under Wine, in a throwaway prefix inside build/windows. On
# Linux it also runs the unit and end-to-end tests built with the address and
# undefined behaviour sanitizers, the unit tests and the Ctrl+C storm built
# with the thread sanitizer, and the fuzz targets for a few seconds each.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/deps.sh
# Formatting, clang-tidy and the layers, before anything is built.
scripts/check.sh

cmake --preset linux
cmake --build --preset linux
ctest --preset linux

if [ "$(uname -s)" = Linux ]; then
  cmake --preset linux-asan
  cmake --build --preset linux-asan
  ctest --preset linux-asan

  cmake --preset linux-tsan
  cmake --build --preset linux-tsan --target nocto nocto_unit_tests
  ctest --preset linux-tsan

  cmake --preset linux-fuzz
  cmake --build --preset linux-fuzz
  ctest --preset linux-fuzz
fi

cmake --preset windows
cmake --build --preset windows
ctest --preset windows

#!/usr/bin/env bash
# Builds the Linux program alone (no tests, in build/run) and runs it with the
# given arguments. Everything the build prints goes to standard error, so that
# standard output is nocto's own.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(
  cd "$root"
  scripts/deps.sh build
  # A tree of its own without the tests: the linux preset's tree keeps its
  # tests for scripts/test.sh, and a first run waits for the program only.
  # Release: no debug information to compile and link.
  cmake --preset linux -B build/run -DBUILD_TESTING=OFF -DCMAKE_BUILD_TYPE=Release
  cmake --build build/run --target nocto
) >&2
exec "$root/build/run/nocto" "$@"

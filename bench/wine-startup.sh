#!/usr/bin/env bash
# Measures how long `nocto.exe --help` takes under Wine against a trivial
# Windows program (an empty main, built with the same static MinGW-w64
# settings), both in one throwaway prefix with one persistent wineserver, as
# the tests run them. Wall-clock time per run (bash's EPOCHREALTIME, in
# microseconds; /usr/bin/time counts only hundredths of a second).
#
#   bench/wine-startup.sh [RUNS]    (default 30; needs build/windows)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
runs="${1:-30}"
nocto="$root/build/windows/nocto.exe"
test -f "$nocto" || { echo "error: build the windows preset first ($nocto is missing)" >&2; exit 1; }

work="$(mktemp -d)"
export NOCTO_WINEPREFIX="$work/prefix"
trap '"$root/cmake/wine-prefix.sh" stop "$NOCTO_WINEPREFIX"; rm -rf "$work"' EXIT

printf 'int main(void) { return 0; }\n' > "$work/trivial.c"
x86_64-w64-mingw32-gcc-posix -O2 -static -s -o "$work/trivial.exe" "$work/trivial.c"
"$root/cmake/wine-prefix.sh" start "$NOCTO_WINEPREFIX"

measure() {
  local label=$1; shift
  # One run first, so that neither side pays for loading Wine's DLLs cold.
  "$root/cmake/wine-run.sh" "$@" >/dev/null 2>&1 || true
  local start end
  for _ in $(seq "$runs"); do
    start=$EPOCHREALTIME
    "$root/cmake/wine-run.sh" "$@" >/dev/null 2>&1 || true
    end=$EPOCHREALTIME
    echo "$start $end" | awk '{ printf "%.6f\n", $2 - $1 }' >> "$work/$label.times"
  done
  sort -n "$work/$label.times" | awk -v label="$label" '
    { t[NR] = $1; sum += $1 }
    END { printf "%-22s runs %d  mean %.1f ms  median %.1f ms  min %.1f ms  max %.1f ms\n",
          label, NR, 1000 * sum / NR, 1000 * t[int((NR + 1) / 2)], 1000 * t[1], 1000 * t[NR] }'
}

echo "nocto.exe: $(stat -c %s "$nocto") bytes; trivial.exe: $(stat -c %s "$work/trivial.exe") bytes"
measure "nocto.exe --help" "$nocto" --help
measure "trivial.exe" "$work/trivial.exe"

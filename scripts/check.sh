#!/usr/bin/env bash
# The house checks, run before any test:
#   1. clang-format: every tracked C++ source is formatted as .clang-format says;
#   2. clang-tidy: the checks of .clang-tidy over the sources of src/, compiled
#      as the linux preset compiles them (its compile_commands.json), and over
#      the Windows-only sources (*_win32.cpp) as the windows preset compiles
#      them, by clang for the MinGW-w64 target; each preset is configured
#      first when it has not been;
#   3. the layers: every include between the folders of src/ points down.
# Exit status 0 when all three pass; the first that fails stops the run.
set -euo pipefail
cd "$(dirname "$0")/.."

echo "check: clang-format"
# base/width_tables.inc is generated (scripts/gen_width_tables.py) and left as
# written.
mapfile -t sources < <(git ls-files -- '*.cpp' '*.hpp' '*.c')
clang-format --dry-run --Werror "${sources[@]}"

echo "check: clang-tidy"
if [ ! -f build/linux/compile_commands.json ]; then
  cmake --preset linux >/dev/null
fi
# The generated headers the sources include are written when the preset is
# configured, so no build is needed.
run-clang-tidy -quiet -p build/linux -j "$(nproc)" "^$PWD/src/.*\\.cpp\$" >build/linux/clang-tidy.log 2>&1 || {
  grep -E "(error|warning):" build/linux/clang-tidy.log | sort -u >&2 || cat build/linux/clang-tidy.log >&2
  echo "check: clang-tidy found the above (full output in build/linux/clang-tidy.log)" >&2
  exit 1
}

echo "check: clang-tidy (Windows sources)"
if [ ! -f build/windows/compile_commands.json ]; then
  cmake --preset windows >/dev/null
fi
# The database names MinGW-w64's g++, whose target and C++ headers clang does
# not take from it: the target, and the C++ and C headers that this g++
# searches, in its order (read from the compiler itself, so that a new GCC
# version needs no change here).
# The compiler of cmake/mingw-w64-x86_64.cmake.
mingw_cxx=x86_64-w64-mingw32-g++-posix
tidy_windows_args=(-extra-arg=--target=x86_64-w64-mingw32)
while read -r dir; do
  tidy_windows_args+=("-extra-arg=-isystem$dir")
done < <("$mingw_cxx" -E -x c++ - -v </dev/null 2>&1 |
  sed -n '/^#include <...> search starts here:$/,/^End of search list.$/p' |
  sed -n 's/^ \(.*\)$/\1/p' | grep -E '/c\+\+|/x86_64-w64-mingw32/include$')
run-clang-tidy -quiet -p build/windows -j "$(nproc)" "${tidy_windows_args[@]}" \
  "^$PWD/src/.*_win32\\.cpp\$" >build/windows/clang-tidy.log 2>&1 || {
  grep -E "(error|warning):" build/windows/clang-tidy.log | sort -u >&2 || cat build/windows/clang-tidy.log >&2
  echo "check: clang-tidy found the above in the Windows sources (full output in build/windows/clang-tidy.log)" >&2
  exit 1
}

echo "check: layers"
python3 scripts/layers.py --check
echo "check: all passed"

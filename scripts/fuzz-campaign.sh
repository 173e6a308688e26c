#!/bin/bash
# A longer fuzzing campaign than the test run's few seconds: each target of
# the linux-fuzz build runs for the given seconds (300 by default) on both
# cores, from its corpus in tests/fuzz/corpus/<target>/, and what it found
# that reaches new code is merged (libFuzzer's -merge=1, which keeps the
# smallest inputs that cover it) into that corpus, ready to be committed.
#
#   scripts/fuzz-campaign.sh [seconds] [target...]
#
# Inputs that break an invariant are written as crash-* into build/linux-fuzz/
# fuzz-campaign/, and the campaign stops there.
set -euo pipefail

cd "$(dirname "$0")/.."
seconds=${1:-300}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(action command_line dbus_message display_width mount_table progress_line time_spec
           windows_command_line wall_time)
fi

cmake --preset linux-fuzz >/dev/null
cmake --build --preset linux-fuzz
work=build/linux-fuzz/fuzz-campaign
for target in "${targets[@]}"; do
  fuzzer=$PWD/build/linux-fuzz/tests/fuzz/${target}_fuzz
  corpus=$PWD/tests/fuzz/corpus/$target
  found=$PWD/$work/$target
  mkdir -p "$found"
  before=$(find "$corpus" -type f | wc -l)
  (cd "$work" && "$fuzzer" -max_total_time="$seconds" -jobs=2 -workers=2 -timeout=10 \
    -rss_limit_mb=2048 "$found" "$corpus")
  (cd "$work" && "$fuzzer" -merge=1 "$corpus" "$found" >/dev/null 2>&1)
  echo "$target: $before inputs before, $(find "$corpus" -type f | wc -l) after"
done

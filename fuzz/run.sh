#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder for SECONDS each, starting from its seed corpus, as
# many at a time as there are cores.
#     fuzz/run.sh BUILD_FOLDER SECONDS
# The seeds are read, never written: what a run learns goes to BUILD_FOLDER/corpus/<target>, and an
# input that breaks a target to BUILD_FOLDER/crashes/. Keep such an input: copy it into
# fuzz/corpus/<target>/ under a name that says what it broke, so every later run tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
mkdir -p "$build/crashes"

# One target: seeds first, then as many new inputs as the time allows; any fault ends the run with
# exit 1. Its lines are printed in one piece once it ends, so that runs side by side do not mix.
fuzz_one() {
  local seeds=$1 target learned
  target=$(basename "$seeds")
  learned="$build/corpus/$target"
  mkdir -p "$learned"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$learned" "$seeds" >"$build/$target.log" 2>&1; then
    printf 'fuzz: %s for %ss\n%s\nfuzz: %s broke; the input is in %s/crashes/\n' \
      "$target" "$seconds" "$(tail -n 25 "$build/$target.log")" "$target" "$build"
    return 1
  fi
  printf 'fuzz: %s for %ss\n%s\n' "$target" "$seconds" \
    "$(grep -E '^stat::number_of_executed_units' "$build/$target.log" | sed "s/^/fuzz: $target /")"
}

status=0
running=0
for seeds in fuzz/corpus/*/; do
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n || status=1
    running=$((running - 1))
  fi
  fuzz_one "$seeds" &
  running=$((running + 1))
done
for ((; running > 0; running--)); do
  wait -n || status=1
done
exit $status

#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build folder for SECONDS each, starting from its seed corpus.
#     fuzz/run.sh BUILD_FOLDER SECONDS
# The seeds are read, never written: what a run learns goes to BUILD_FOLDER/corpus/<target>, and an
# input that breaks a target to BUILD_FOLDER/crashes/. Keep such an input: copy it into
# fuzz/corpus/<target>/ under a name that says what it broke, so every later run tries it again.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$1
seconds=$2
status=0
for seeds in fuzz/corpus/*/; do
  target=$(basename "$seeds")
  learned="$build/corpus/$target"
  mkdir -p "$learned" "$build/crashes"
  echo "fuzz: $target for ${seconds}s"
  # Seeds first, then as many new inputs as the time allows; any fault ends the run with exit 1.
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
      -artifact_prefix="$build/crashes/$target-" "$learned" "$seeds" >"$build/$target.log" 2>&1; then
    tail -n 25 "$build/$target.log"
    echo "fuzz: $target broke; the input is in $build/crashes/"
    status=1
  else
    grep -E '^stat::number_of_executed_units' "$build/$target.log" | sed "s/^/fuzz: $target /"
  fi
done
exit $status

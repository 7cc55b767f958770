#!/usr/bin/env bash
# Runs make targets one after another, stopping at the first that fails, and prints at the end how
# many seconds each took (`make test`).
#     scripts/run-stages.sh MAKE TARGET...
set -uo pipefail
make=$1
shift
times=""
status=0
started=$SECONDS
for stage in "$@"; do
  start=$SECONDS
  "$make" --no-print-directory "$stage" || status=$?
  times+=$(printf '  %-14s %6d s' "$stage" $((SECONDS - start)))$'\n'
  if [ "$status" -ne 0 ]; then
    times+="  $stage failed"$'\n'
    break
  fi
done
printf '\nStage times:\n%s  %-14s %6d s\n' "$times" total $((SECONDS - started))
exit "$status"

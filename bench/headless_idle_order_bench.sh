#!/usr/bin/env bash
# Idle `kiboro --headless` with 100 scheduled orders, none due: CPU use over a quiet stretch and
# whether any browser process was started. Target: < 1 % of one core, no browser process.
# Usage: headless_idle_order_bench.sh BUILD_DIR [SECONDS]
set -euo pipefail
build="$1"
seconds="${2:-20}"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

later=$(( $(date +%s) + 7200 ))
{
  printf '[Setting]\r\nAgree=1\r\nUserID=bench-user\r\n'
  for i in $(seq 1 100); do
    printf '[%d]\r\nID=bench:%d\r\nURL=http://item.localhost:1/bench/%d/\r\nName=bench %d\r\nOrderCnt=1\r\nOrderTime=%d\r\n' \
      "$i" "$i" "$i" "$i" $(( later + 60 * i ))
  done
} > "$dir/kiboro.dat"

QT_QPA_PLATFORM=offscreen "$build/src/app/kiboro" --headless --settings "$dir/kiboro.dat" 2> "$dir/stderr" &
pid=$!
sleep 2  # start-up is not idle time
ticks_per_s=$(getconf CLK_TCK)
read -r start_ticks < <(awk '{print $14 + $15}' "/proc/$pid/stat")
sleep "$seconds"
read -r end_ticks < <(awk '{print $14 + $15}' "/proc/$pid/stat")
browsers=$(pgrep -c -P "$pid" -f QtWebEngineProcess || true)
kill -TERM "$pid"
wait "$pid" || true

awk -v t="$(( end_ticks - start_ticks ))" -v hz="$ticks_per_s" -v s="$seconds" -v b="$browsers" \
  'BEGIN { printf "idle kiboro --headless, 100 orders, %d s: %.2f %% of one core, browser processes: %d\n", s, 100 * t / hz / s, b }'

#!/usr/bin/env bash
# `kiboro check` of 20 orders against the simulator, beside `kiboro read` of one of their pages in
# the same run (the program's start and one page load in the engine): wall time, time per page (the
# check's time past the reference's, per page after the first) and the peak memory of the program
# with its browser processes (resident set summed over the process tree, sampled every 50 ms).
# Usage: order_check_bench.sh BUILD_DIR [ROUNDS]
set -euo pipefail
build="$1"
rounds="${2:-3}"
orders=20
dir="$(mktemp -d)"
sim_pid=""
trap '[ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null; rm -rf "$dir"' EXIT

"$build/tools/marketsim/kiboro-marketsim" --port 0 --endpoints-out "$dir/sim.ini" > "$dir/sim.out" 2> "$dir/sim.err" &
sim_pid=$!
for _ in $(seq 1 100); do grep -q '^port=' "$dir/sim.out" 2>/dev/null && [ -s "$dir/sim.ini" ] && break; sleep 0.05; done
port=$(sed -n 's/^port=//p' "$dir/sim.out")
page="http://item.localhost:$port/sim-shop/option-item/"

later=$(( $(date +%s) + 7200 ))
{
  printf '[Setting]\r\nAgree=1\r\n'
  for i in $(seq 1 "$orders"); do
    printf '[%d]\r\nID=10000001\r\nURL=%s?n=%d\r\nName=bench %d\r\nOrderCnt=1\r\nOrderTime=%d\r\n' \
      "$i" "$page" "$i" "$i" $(( later + 60 * i ))
    printf 'Option1_Type=select\r\nOption1_Name=size\r\nOption1_Value=M\r\n'
  done
} > "$dir/kiboro.dat"

# The resident set of a process and all its descendants (the browser's processes are the
# zygote's children), in KiB.
tree_rss() {
  ps -e -o pid=,ppid=,rss= | awk -v root="$1" '
    { parent[$1] = $2; rss[$1] = $3 }
    END { for (p in parent) { q = p; while (q != "" && q != root && q in parent && q != 1) q = parent[q]; if (q == root) s += rss[p] } print s + 0 }'
}

# Runs the command given, prints "<wall seconds> <peak KiB of its process tree>".
measure() {
  local start end pid peak=0 now
  start=$(date +%s.%N)
  env -u DISPLAY -u WAYLAND_DISPLAY QT_QPA_PLATFORM=offscreen "$@" > "$dir/out" 2> "$dir/err" &
  pid=$!
  while kill -0 "$pid" 2>/dev/null; do
    now=$(tree_rss "$pid")
    if [ "$now" -gt "$peak" ]; then peak=$now; fi
    sleep 0.05
  done
  wait "$pid" || true
  end=$(date +%s.%N)
  echo "$(echo "$end - $start" | bc) $peak"
}

printf '%-44s %10s %12s %14s\n' "row (${rounds} rounds, median)" "wall s" "per page ms" "peak MiB"
ref=(); check=(); refmem=(); checkmem=()
for r in $(seq 1 "$rounds"); do
  read -r t m < <(measure "$build/src/app/kiboro" read "$page?n=0" --endpoints "$dir/sim.ini")
  ref+=("$t"); refmem+=("$m")
  read -r t m < <(measure "$build/src/app/kiboro" check --settings "$dir/kiboro.dat" --endpoints "$dir/sim.ini")
  grep -c ' ok$' "$dir/out" | grep -qx "$orders" || { echo "kiboro check did not tell $orders orders ok:"; cat "$dir/out" "$dir/err"; exit 1; }
  check+=("$t"); checkmem+=("$m")
done
median() { printf '%s\n' "$@" | sort -g | awk '{v[NR] = $1} END {print v[int((NR + 1) / 2)]}'; }
rt=$(median "${ref[@]}"); ct=$(median "${check[@]}")
rm_=$(median "${refmem[@]}"); cm=$(median "${checkmem[@]}")
awk -v rt="$rt" -v ct="$ct" -v rm="$rm_" -v cm="$cm" -v n="$orders" 'BEGIN {
  printf "%-44s %10.2f %12s %14.0f\n", "reference: kiboro read, one page", rt, "-", rm / 1024
  printf "%-44s %10.2f %12.0f %14.0f\n", "kiboro check, " n " orders (one page each)", ct, 1000 * (ct - rt) / (n - 1), cm / 1024
}'

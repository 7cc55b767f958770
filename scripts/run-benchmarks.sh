#!/usr/bin/env bash
# Runs every benchmark of a build; `make bench` calls it after building the benchmarks target.
set -euo pipefail
build="${1:-build}"
bench="$build/bench"
# The order benchmarks reach the simulator's https order steps: the browser engine trusts its test
# certificate (by its key's hash) for these runs only.
pin="$(cat "$(dirname "$0")/../tools/marketsim/tls/spki-sha256.txt")"
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:+$QTWEBENGINE_CHROMIUM_FLAGS }--ignore-certificate-errors-spki-list=$pin"

"$bench/bench_settings"
"$bench/bench_item_read"
"$bench/bench_order_submit"
"$bench/bench_app_order"
"$bench/bench_layout_store"
"$bench/bench_live_anchor"
"$(dirname "$0")/../bench/headless_idle_order_bench.sh" "$build"
"$(dirname "$0")/../bench/order_check_bench.sh" "$build"

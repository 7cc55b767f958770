#!/usr/bin/env bash
# Runs every benchmark of a build; `make bench` calls it after building the benchmarks target.
set -euo pipefail
build="${1:-build}"
bench="$build/bench"

"$bench/bench_settings"
"$bench/bench_item_read"
"$bench/bench_order_submit"
"$bench/bench_layout_store"
"$(dirname "$0")/../bench/headless_idle_order_bench.sh" "$build"

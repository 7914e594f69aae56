#!/usr/bin/env bash
# Start of the real program to the page's first paint (target: under 1.5 s).
#   bench/shell_startup_bench.sh [RUNS=7]   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
exec bench/with_xvfb.sh "${LF_BENCH_DISPLAY:-91}" build/bench/shell_startup_bench build/src/lib/lumaframe "${1:-7}"

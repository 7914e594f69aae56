#!/usr/bin/env bash
# A 30 MB read_file_as_data_url answer delivered into the page (target: under 1 s).
#   bench/shell_data_url_bench.sh [SIZE_MIB=30] [RUNS=7]   (after scripts/build.sh)
set -euo pipefail
cd "$(dirname "$0")/.."
exec bench/with_xvfb.sh "${LF_BENCH_DISPLAY:-91}" build/bench/shell_data_url_bench "${1:-30}" "${2:-7}"

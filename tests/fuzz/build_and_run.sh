#!/usr/bin/env bash
# Builds the request-reader fuzz target with clang's libFuzzer and runs it.
#   tests/fuzz/build_and_run.sh SECONDS [OUT_DIR]
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../src"
seconds="${1:-60}"
out="${2:-$(mktemp -d)}"
mkdir -p "$out/corpus"
cp "$here"/corpus/* "$out/corpus/" 2>/dev/null || true
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$src" \
  "$here/request_readers_fuzz.cpp" \
  "$src/commands/surface/request_reading.cpp" \
  "$src/commands/surface/argument_reading.cpp" \
  "$src/commands/surface/result_writing.cpp" \
  "$src/commands/surface/records.cpp" \
  -o "$out/request_readers_fuzz"
cd "$out"
./request_readers_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=5 \
  -dict="$here/json.dict" corpus 2>&1 | tail -n 5

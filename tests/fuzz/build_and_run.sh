#!/usr/bin/env bash
# Builds the request-reader fuzz target with clang's libFuzzer and/or runs it.
#   tests/fuzz/build_and_run.sh SECONDS [OUT_DIR]      build, then run for SECONDS
#   tests/fuzz/build_and_run.sh --build OUT_DIR        build only
#   tests/fuzz/build_and_run.sh --run SECONDS OUT_DIR  run an earlier build
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../src"

build() {
  mkdir -p "$1"
  clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
    -I"$src" \
    "$here/request_readers_fuzz.cpp" \
    "$src/commands/surface/request_reading.cpp" \
    "$src/commands/surface/argument_reading.cpp" \
    "$src/commands/surface/result_writing.cpp" \
    "$src/commands/surface/records.cpp" \
    -o "$1/request_readers_fuzz"
}

run() {
  local seconds="$1" out="$2"
  rm -rf "$out/corpus" && mkdir -p "$out/corpus"
  cp "$here"/corpus/* "$out/corpus/"
  cd "$out"
  ./request_readers_fuzz -max_total_time="$seconds" -max_len=4096 -timeout=5 \
    -dict="$here/json.dict" corpus 2>&1 | tail -n 5
}

case "${1:-}" in
  --build) build "$2" ;;
  --run) run "$2" "$3" ;;
  *)
    out="${2:-$(mktemp -d)}"
    build "$out"
    run "${1:-60}" "$out"
    ;;
esac

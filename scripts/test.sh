#!/usr/bin/env bash
# Installs what is needed, builds everything and runs every test (C++ suites, the front end's
# unit tests and the end-to-end runs through the harness), ending with CTest's summary.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

if [ "$(id -u)" -eq 0 ]; then
  export PATH="$PWD/tests/stand-ins/root-browser:$PATH"
fi
if [ -z "${DISPLAY:-}" ]; then
  display=:97
  scripts/xvfb.sh "$display" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=$display
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
fi

ctest --test-dir build --output-on-failure -j"${TEST_JOBS:-$(nproc)}" --timeout 600

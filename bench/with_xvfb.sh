#!/usr/bin/env bash
# Runs a command under a private Xvfb server: with_xvfb.sh DISPLAY_NUMBER COMMAND [ARGS...]
set -euo pipefail
number="$1"
shift
"$(dirname "$0")/../scripts/xvfb.sh" ":$number" >/dev/null 2>&1 &
xvfb_pid=$!
trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -S "/tmp/.X11-unix/X$number" ] && break
  sleep 0.05
done
DISPLAY=":$number" "$@"

#!/usr/bin/env bash
# Installs what is needed, builds and starts Lumaframe.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

if [ "$(id -u)" -eq 0 ]; then
  # Chromium refuses to run as root without --no-sandbox; this wrapper adds it.
  export PATH="$PWD/tests/stand-ins/root-browser:$PATH"
fi
# Without the real speech service, the offline stand-in speaks with espeak-ng.
command -v edge-tts >/dev/null 2>&1 || export PATH="$PATH:$PWD/tests/stand-ins/edge-tts"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found — starting Lumaframe under Xvfb on :98 (screenshot it with: DISPLAY=:98 import -window root shot.png)"
  scripts/xvfb.sh :98 >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:98
  sleep 1
fi
build/src/lib/lumaframe

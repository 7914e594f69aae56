#!/usr/bin/env bash
# Installs every package Lumaframe needs to build, run and test on Debian 12. Idempotent and
# quiet when everything is already there.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  # build
  build-essential cmake ninja-build pkg-config
  libboost1.81-dev libboost-filesystem1.81-dev libcurl4-openssl-dev libmodest-dev libicu-dev
  nlohmann-json3-dev libbrotli-dev brotli libsecret-1-dev libgtk-3-dev libwebkit2gtk-4.1-dev
  googletest libgtest-dev libgmock-dev libcpp-httplib-dev libfreetype-dev libfribidi-dev
  # run-time tools: ffmpeg, a browser, the speech stand-in's voice, fonts
  ffmpeg chromium espeak-ng fonts-noto-cjk fonts-dejavu-core fonts-noto-color-emoji python3 xdg-utils
  # the window's media: WebKitGTK plays the page's H.264/AAC video and MP3 voice-over through
  # GStreamer, whose decoders for them come with the libav plugin
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav
  # display and checks for tests
  xvfb xauth x11-utils imagemagick strace ca-certificates libxtst-dev
  # the fuzz target (libFuzzer comes with clang)
  clang libclang-rt-14-dev
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ! command -v node >/dev/null 2>&1 || ! command -v npm >/dev/null 2>&1; then
  missing+=(nodejs npm)
fi

if [ ${#missing[@]} -gt 0 ]; then
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO=sudo
  echo "Installing: ${missing[*]}"
  $SUDO apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The front end's packages, exactly as locked.
if [ -f ui/package-lock.json ]; then
  if [ ! -d ui/node_modules ] || [ ui/package-lock.json -nt ui/node_modules/.package-lock.json ]; then
    (cd ui && npm ci --no-audit --no-fund --loglevel=error >/dev/null)
  fi
fi

#!/bin/sh
# Draws the application icons (an indigo tile with a white play mark) with ImageMagick and packs
# the .ico and .icns files. Run from anywhere: sh icons/make_icons.sh
set -eu
cd "$(dirname "$0")"
CONVERT=/usr/bin/convert
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
"$CONVERT" -size 1024x1024 xc:none \
  -fill '#4f46e5' -draw 'roundrectangle 64,64 960,960 200,200' \
  -fill '#6366f1' -draw 'roundrectangle 64,64 960,560 200,200' \
  -fill '#4f46e5' -draw 'rectangle 64,400 960,600' \
  -fill white -draw 'polygon 400,300 400,724 740,512' \
  "$tmp/master.png"
for size in 16 32 48 64 128 256 512; do
  "$CONVERT" "$tmp/master.png" -resize ${size}x${size} -strip "PNG32:$tmp/$size.png"
done
cp "$tmp/32.png" 32x32.png
cp "$tmp/128.png" 128x128.png
cp "$tmp/256.png" 128x128@2x.png
"$CONVERT" "$tmp/16.png" "$tmp/32.png" "$tmp/48.png" "$tmp/256.png" icon.ico
python3 - "$tmp" <<'PY'
import struct, sys
folder = sys.argv[1]
chunks = b""
for kind, size in ((b"icp4", 16), (b"icp5", 32), (b"ic07", 128), (b"ic08", 256), (b"ic09", 512)):
    data = open(f"{folder}/{size}.png", "rb").read()
    chunks += kind + struct.pack(">I", len(data) + 8) + data
open("icon.icns", "wb").write(b"icns" + struct.pack(">I", len(chunks) + 8) + chunks)
PY

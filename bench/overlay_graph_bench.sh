#!/usr/bin/env bash
# What the subtitle overlays cost ffmpeg: the overlay graph of COUNT subtitles of one text, run
# over 10 s of a 1080x1920 video; prints ffmpeg's wall time and peak memory per text. Every
# drawtext filter loads its font when the graph is built, so a text drawn in runs of several
# fonts (several filters) costs more than a text in one font (one filter).
#
#   bench/overlay_graph_bench.sh [COUNT...]     (default: 20 300)
#
# Environment: BUILD (default build).
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD:-$here/build}
counts=("$@")
[[ ${#counts[@]} -eq 0 ]] && counts=(20 300)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

texts=(
  "latin|The quick brown fox jumps over the lazy dog, again and again."
  "cjk|【期間限定】全品送料無料！詳しくはこちら：「新しい体験」をお届けします。"
  "mixed|日本語のセール と العربية الجديدة mixed 「引用」 עברית"
)
for count in "${counts[@]}"; do
  for entry in "${texts[@]}"; do
    name=${entry%%|*}
    "$build/bench/overlay_fit_bench" --graph "$count" "${entry#*|}" > "$work/graph.txt" 2>/dev/null
    filters=$(grep -o 'drawtext=' "$work/graph.txt" | wc -l)
    /usr/bin/time -f "$count $name subtitles ($filters filters): %e s, peak %M KB" \
      ffmpeg -v error -f lavfi -i color=c=gray:s=1080x1920:r=30:d=10 \
      -filter_complex_script "$work/graph.txt" -map "[o]" -f null -
  done
done

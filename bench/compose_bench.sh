#!/usr/bin/env bash
# compose_video against the bare encoder command it runs, in paired runs.
#
#   bench/compose_bench.sh [PAIRS] [CPUS]
#
# PAIRS (default 5): how many compose/bare pairs; the order inside a pair alternates.
# CPUS (default: none): a CPU list for `taskset -c` (e.g. 0,1) that pins both sides.
# Environment: BUILD (default build), WORK (default /tmp/lumaframe_compose_bench),
#              CARDS=0 drops the title and site URL (no intro/outro card: video = voice-over).
#
# Inputs are made once in WORK: a 1280x6000 full-page screenshot of a local page taken with
# headless Chromium (an ffmpeg-drawn page when Chromium is missing), two site pictures and a
# ~15 s voice-over MP3 with its SRT beside it from the edge-tts stand-in (espeak-ng).
# One compose run goes through an ffmpeg/ffprobe wrapper that records every child's arguments;
# the encoder's argument list is then replayed byte for byte as the "bare" side.
set -euo pipefail

here=$(cd "$(dirname "$0")/.." && pwd)
pairs=${1:-5}
cpus=${2:-}
build=${BUILD:-$here/build}
work=${WORK:-/tmp/lumaframe_compose_bench}
cards=${CARDS:-1}
invoke=$build/tools/lumaframe-invoke
real_ffmpeg=$(command -v ffmpeg)
real_ffprobe=$(command -v ffprobe)
mkdir -p "$work/out" "$work/wrap"

pin=()
[[ -n $cpus ]] && pin=(taskset -c "$cpus")

# --- inputs ---------------------------------------------------------------------------------
make_page() {
  {
    echo '<!doctype html><html><head><meta charset="utf-8"><style>'
    echo 'body{margin:0;font-family:sans-serif;background:#f7f7fb;color:#222}'
    echo 'header{background:linear-gradient(135deg,#3b5bdb,#9c36b5);color:#fff;padding:120px 80px;height:600px}'
    echo 'h1{font-size:64px;margin:0 0 24px} h2{font-size:40px;color:#3b5bdb}'
    echo 'section{padding:60px 80px;min-height:700px;border-bottom:1px solid #ddd}'
    echo '.card{display:inline-block;width:330px;height:260px;margin:12px;border-radius:16px;background:linear-gradient(#ffd43b,#ff922b);box-shadow:0 6px 20px rgba(0,0,0,.2)}'
    echo 'p{font-size:22px;line-height:1.6;max-width:1000px}</style></head><body>'
    echo '<header><h1>Acme Cloud Platform</h1><p style="font-size:30px">Deploy faster, scale further, sleep better.</p></header>'
    for i in 1 2 3 4 5 6 7; do
      echo "<section><h2>Feature $i: built for teams that move fast</h2>"
      echo '<p>Lorem ipsum dolor sit amet, consectetur adipiscing elit. Integer nec odio. Praesent libero. Sed cursus ante dapibus diam. Sed nisi. Nulla quis sem at nibh elementum imperdiet. Duis sagittis ipsum. Praesent mauris. Fusce nec tellus sed augue semper porta.</p>'
      echo '<div class="card"></div><div class="card" style="background:linear-gradient(#63e6be,#1c7ed6)"></div><div class="card" style="background:linear-gradient(#ff8787,#c2255c)"></div>'
      echo '<p>Class aptent taciti sociosqu ad litora torquent per conubia nostra, per inceptos himenaeos.</p></section>'
    done
    echo '</body></html>'
  } >"$work/page.html"
}

if [[ ! -s $work/shot.png ]]; then
  make_page
  browser=$(command -v chromium || true)
  if [[ -n $browser ]]; then
    timeout 90 "$browser" --headless --no-sandbox --disable-gpu --hide-scrollbars \
      --screenshot="$work/shot.png" --window-size=1280,6000 "file://$work/page.html" \
      >/dev/null 2>&1 || true
  fi
  if [[ ! -s $work/shot.png ]]; then
    "$real_ffmpeg" -y -v error -f lavfi -i \
      "color=c=0xf7f7fb:s=1280x6000:d=1,drawgrid=w=1280:h=860:t=4:c=0x3b5bdb,geq=r='if(lt(mod(Y,860),200),60,r(X,Y))':g='g(X,Y)':b='b(X,Y)'" \
      -frames:v 1 "$work/shot.png"
  fi
fi
[[ -s $work/pic1.jpg ]] ||
  "$real_ffmpeg" -y -v error -f lavfi -i "mandelbrot=s=1200x800:end_pts=1" -frames:v 1 "$work/pic1.jpg"
[[ -s $work/pic2.png ]] ||
  "$real_ffmpeg" -y -v error -f lavfi -i "testsrc2=s=1000x750" -frames:v 1 "$work/pic2.png"

sentences=(
  "Meet Acme Cloud Platform, the all in one home for modern teams."
  "Deploy in seconds with a single command."
  "Scale from one user to one million without touching a server."
  "Built-in monitoring tells you what broke before your customers notice."
  "Try it free today."
)
if [[ ! -s $work/vo_1.mp3 || ! -s $work/vo_1.srt ]]; then
  PATH="$here/tests/stand-ins/edge-tts:$PATH" edge-tts --voice en-US-AriaNeural --rate=+8% \
    --text "${sentences[*]}" --write-media "$work/vo_1.mp3" --write-subtitles "$work/vo_1.srt"
fi
audio_seconds=$("$real_ffprobe" -v error -show_entries format=duration -of csv=p=0 "$work/vo_1.mp3")

subs=""
for s in "${sentences[@]}"; do subs+="${subs:+,}{\"start\":0,\"text\":\"$s\"}"; done
extra=""
[[ $cards == 1 ]] && extra=',"title":"Acme Cloud Platform","site_url":"https://www.acme-cloud.example/"'
request="{\"req\":{\"screenshot_paths\":[\"$work/shot.png\"],\"audio_path\":\"$work/vo_1.mp3\",\
\"output_path\":\"$work/out/video.mp4\",\"subtitles\":[$subs],\"template\":\"hero\",\
\"brand_color\":\"#3b5bdb\",\"audio_duration\":15.0,\"aspect_ratio\":\"9:16\",\
\"site_images\":[\"$work/pic1.jpg\",\"$work/pic2.png\"]$extra}}"

# --- the encoder's arguments, recorded from one compose run ----------------------------------
for tool in ffmpeg ffprobe; do
  real=$(command -v $tool)
  cat >"$work/wrap/$tool" <<EOF
#!/usr/bin/env bash
printf '%s %s (%d arguments)\\n' $tool "\$(printf '%q ' "\$@" | cut -c1-140)" \$# >>"$work/children.log"
printf '%s\\0' "\$@" >"$work/last_$tool.args"
if [[ " \$* " == *" -filter_complex_script "* ]]; then
  cp "$work/last_$tool.args" "$work/encode.args"
  # The graph file goes with the run: keep a copy for the bare side.
  args=("\$@")
  for ((i = 0; i < \${#args[@]}; ++i)); do
    [[ \${args[i]} == -filter_complex_script ]] && cp "\${args[i+1]}" "$work/graph.txt"
  done
fi
exec "$real" "\$@"
EOF
  chmod +x "$work/wrap/$tool"
done
rm -f "$work/children.log" "$work/encode.args"
PATH="$work/wrap:$PATH" "$invoke" compose_video "$request" >"$work/record.out" 2>"$work/record.err"
grep -q '^ok ' "$work/record.out" || { cat "$work/record.out" "$work/record.err"; exit 1; }
mapfile -d '' encode_args <"$work/encode.args"
length=""
for ((i = 0; i < ${#encode_args[@]}; ++i)); do
  [[ ${encode_args[i]} == -t && ${encode_args[i+1]} =~ ^[0-9.]+$ ]] && length=${encode_args[i+1]}
  [[ ${encode_args[i]} == -filter_complex_script ]] && encode_args[i+1]=$work/graph.txt
done
echo "children of one compose run:"
sed 's/^/  /' "$work/children.log"
echo "filter graph and logs: $work/record.err; encoder arguments (NUL-separated): $work/encode.args; graph file: $work/graph.txt"

# --- paired runs ------------------------------------------------------------------------------
# Each run gives "wall cpu": elapsed seconds, and user + system seconds of it and its children.
# The first two arguments name the files for the command's standard output and error.
timed() {
  local out=$1 err=$2
  shift 2
  /usr/bin/time -f '%e %U %S' -o "$work/time.txt" "$@" >"$out" 2>"$err"
  awk '{printf "%s %.2f\n", $1, $2 + $3}' "$work/time.txt"
}
run_compose() {
  timed "$work/compose.out" "$work/compose.err" "${pin[@]}" "$invoke" compose_video "$request"
  grep -q '^ok ' "$work/compose.out" || { cat "$work/compose.out" "$work/compose.err" >&2; exit 1; }
}
run_bare() {
  timed /dev/null "$work/bare.err" "${pin[@]}" "$real_ffmpeg" "${encode_args[@]}"
}

compose_times=(); bare_times=(); compose_cpu=(); bare_cpu=()
for ((p = 1; p <= pairs; ++p)); do
  if ((p % 2)); then
    read -r c ccpu < <(run_compose); read -r b bcpu < <(run_bare)
  else
    read -r b bcpu < <(run_bare); read -r c ccpu < <(run_compose)
  fi
  [[ -n $c && -n $b ]] || { echo "a run failed" >&2; exit 1; }
  compose_times+=("$c"); bare_times+=("$b"); compose_cpu+=("$ccpu"); bare_cpu+=("$bcpu")
  printf 'pair %d: compose %.2f s (cpu %.2f)  bare %.2f s (cpu %.2f)  ratio %.3f (cpu %.3f)\n' \
    "$p" "$c" "$ccpu" "$b" "$bcpu" "$(echo "$c / $b" | bc -l)" "$(echo "$ccpu / $bcpu" | bc -l)"
done

median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }
best() { printf '%s\n' "$@" | sort -g | head -1; }
mc=$(median "${compose_times[@]}"); mb=$(median "${bare_times[@]}")
bc_=$(best "${compose_times[@]}"); bb=$(best "${bare_times[@]}")
ratios=()
for ((p = 0; p < pairs; ++p)); do ratios+=("$(echo "${compose_times[p]} / ${bare_times[p]}" | bc -l)"); done
echo "pinned: ${cpus:-no}  pairs: $pairs  audio: ${audio_seconds}s  video length (-t): ${length}s"
printf 'compose_video median %.3f s (best %.3f)   bare ffmpeg median %.3f s (best %.3f)\n' "$mc" "$bc_" "$mb" "$bb"
printf 'ratio of medians %.3f   median of paired ratios %.3f   (target <= 1.10)\n' \
  "$(echo "$mc / $mb" | bc -l)" "$(median "${ratios[@]}")"
printf 'cpu seconds: compose median %.2f  bare median %.2f  ratio %.3f\n' \
  "$(median "${compose_cpu[@]}")" "$(median "${bare_cpu[@]}")" \
  "$(echo "$(median "${compose_cpu[@]}") / $(median "${bare_cpu[@]}")" | bc -l)"
printf 'real-time factor: compose %.3f  bare %.3f  (encode time / video length; target < 2 on 2 cores)\n' \
  "$(echo "$mc / $length" | bc -l)" "$(echo "$mb / $length" | bc -l)"
echo "nproc $(nproc); $(uptime)"

#!/usr/bin/env bash
# Builds the fuzz targets with clang's libFuzzer and/or runs them.
#   tests/fuzz/build_and_run.sh SECONDS [OUT_DIR] [TARGET]      build, then run for SECONDS each
#   tests/fuzz/build_and_run.sh --build OUT_DIR                 build only
#   tests/fuzz/build_and_run.sh --run SECONDS OUT_DIR [TARGET]  run an earlier build
# Targets: request_readers (a page call's arguments), devtools_messages (the browser's end of a
# DevTools connection), page_text (a fetched page's parse and extraction). Without TARGET each
# runs in turn.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
src="$here/../../src"
targets=(request_readers devtools_messages page_text)

# Inputs up to 1 MiB, so that nesting far deeper than any stack can hold is tried.
max_len=1048576
# How long one input may run before it counts as a hang. The slowest inputs (100k-deep messages
# of a few hundred KB, whose frames reserve their declared size) take up to 5 s on a quiet machine
# under the sanitizers, and ten times that on a loaded one; a slow input is not a fault, so the
# bound is one that only an input that never ends reaches.
per_input_limit=600
# The page text's work is linear in the page: its slowest inputs (1 MiB pages of the patterns that
# once made a scan quadratic, seeded below) take about a second under the sanitizers on a quiet
# machine. A quadratic scan takes minutes on them, so this limit trips it while leaving a loaded
# machine room to spare.
page_text_limit=60
# modest's own string append copies with memcpy between ranges that may overlap (a 26-byte page
# reaches it); it is not ours to mend, and only that function's report is filtered.
page_text_suppressions="$here/page_text.supp"

limit_of() {
  if [ "$1" = page_text ]; then echo "$page_text_limit"; else echo "$per_input_limit"; fi
}

sources_of() {
  case "$1" in
    request_readers)
      echo "$src/commands/surface/request_reading.cpp $src/commands/surface/argument_reading.cpp" \
           "$src/commands/surface/result_writing.cpp $src/commands/surface/records.cpp" ;;
    devtools_messages)
      echo "$src/cdp/ws_client.cpp $src/cdp/cdp_channel.cpp $src/cdp/message_json.cpp" \
           "$src/cdp/port_text.cpp $src/platform/utf8.cpp $src/platform/json_text.cpp" \
           "$src/platform/diagnostics.cpp" ;;
    page_text)
      echo "$src/commands/capture/page_text.cpp $src/commands/capture/highlights.cpp" \
           "$src/commands/capture/brand_colors.cpp $src/commands/capture/page_color_scheme.cpp" \
           "$src/commands/capture/kept_texts.cpp $src/commands/capture/css_conditions.cpp" \
           "$src"/platform/html_*.cpp \
           "$src/platform/unicode_text.cpp $src/platform/text_units.cpp $src/platform/utf8.cpp" \
           "$src/platform/diagnostics.cpp" ;;
  esac
}

# The libraries a target links besides its sources (modest, shared: the tree builder replaces
# some of its functions; it is not built with the sanitizers).
libraries_of() {
  case "$1" in
    page_text) echo "-lmodest $(pkg-config --libs icu-uc icu-i18n)" ;;
  esac
}

build() {
  mkdir -p "$1"
  local target
  for target in "${targets[@]}"; do
    # clang 14 cannot emit UBSan's function-type check around coroutines ("Cannot represent a
    # difference across sections"); every other undefined-behaviour check stays.
    # shellcheck disable=SC2046
    clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize=function \
      -fno-sanitize-recover=undefined \
      -DBOOST_ASIO_NO_DEPRECATED -I"$src" \
      "$here/${target}_fuzz.cpp" $(sources_of "$target") $(libraries_of "$target") -lpthread \
      -o "$1/${target}_fuzz"
  done
}

# Seeds nested deeper than a thread's stack could follow by recursion; written here rather than
# kept as large files.
deep_seeds() {
  python3 - "$1" "$2" <<'PY'
import pathlib, sys
target, out = sys.argv[1], pathlib.Path(sys.argv[2])

def arrays(n): return "[" * n + "]" * n
def objects(n): return '{"a":' * n + "1" + "}" * n

def frame(payload, opcode=1, masked=False, final=True):
    data = payload.encode() if isinstance(payload, str) else payload
    head = bytes([(0x80 if final else 0) | opcode])
    bit = 0x80 if masked else 0
    n = len(data)
    if n < 126: head += bytes([bit | n])
    elif n < 65536: head += bytes([bit | 126]) + n.to_bytes(2, "big")
    else: head += bytes([bit | 127]) + n.to_bytes(8, "big")
    if masked:
        key = b"\x01\x02\x03\x04"
        data = bytes(b ^ key[i % 4] for i, b in enumerate(data))
        head += key
    return head + data

if target == "request_readers":
    seeds = {
        "deep_req.json": '{"req":' + arrays(100000) + "}",
        "deep_url.json": '{"url":' + objects(50000) + "}",
        "deep_highlights.json": '{"req":{"url_content":"x","template":"hero","lang":"en",'
                                '"provider":"byok","highlights":' + arrays(100000) + "}}",
        "deep_top.json": arrays(200000),
    }
    for name, text in seeds.items(): (out / name).write_text(text)
elif target == "page_text":
    # Pages of about 1 MiB on which a scan of the extraction once grew with the square of the
    # page: short paragraphs that each lie in a long kept one, one style sheet of distinct
    # colours, theme-color metas, rating elements; and nesting that repeats texts.
    long_kept = "".join("<p>" + chr(ord("b") + i) + "a" * 30000 + "</p>" for i in range(13))
    seeds = {
        "kept_paragraphs.html": long_kept + "<p>" + "a" * 20 + "zQQ</p>"
                                + ("<p>" + "a" * 20 + "z</p>") * 20000,
        "many_colours.html": "<style>" + "".join("#%06x;" % (i + 1) for i in range(120000))
                             + "</style>",
        "many_theme_colours.html": "".join("<meta name=theme-color content=#%06x>" % (i + 1)
                                           for i in range(25000)),
        "many_ratings.html": "".join("<i class=rating>r%d</i>" % i for i in range(38000)),
        "nested_paragraphs.html": "<p>the same words again <object>" * 5000,
        "svg_styles.html": "<svg>" + "".join("<style>level %d " % i for i in range(5000)),
        "nested_headings.html": "".join("<div><h2>level %d " % i for i in range(5000)),
    }
    for name, text in seeds.items(): (out / name).write_text(text)
else:
    seeds = {
        "reply": frame('{"id":1,"result":{}}'),
        "event_then_reply": frame('{"method":"Page.loadEventFired","params":{"timestamp":1}}')
                            + frame('{"id":1,"result":{"frameId":"F"}}'),
        "masked_binary": frame('{"id":1,"result":{"a":[1,2.5,"x"]}}', opcode=2, masked=True),
        "ping_close": frame("ping", opcode=9) + frame('{"id":1}') + frame("", opcode=8),
        "error_reply": frame('{"id":1,"error":{"code":-32000,"message":"No target"}}')
                       + frame('{"id":2,"result":{}}'),
        "fragments": frame('{"id":1,', final=False) + frame('"result":{}}', opcode=0),
        "bad_utf8": frame(b'{"id":1,"result":{"t":"a\xff\xc3"}}'),
        "screenshot": frame('{"id":1,"result":{"data":"' + "QUJD" * 20000 + '"}}'),
        "deep_error": frame('{"id":1,"error":' + arrays(100000) + "}"),
        "deep_event": frame('{"method":"Deep","params":' + objects(50000) + "}")
                      + frame('{"id":1,"result":' + arrays(50000) + "}"),
        "cut_header": frame('{"id":1,"result":{}}' * 10)[:3],
    }
    for name, data in seeds.items(): (out / name).write_bytes(data)
PY
}

run() {
  local seconds="$1" out="$2" target="$3" status=0
  # A corpus folder of this run's own, so that two runs of one target never share one.
  local corpus
  corpus="$(mktemp -d "$out/corpus_${target}_XXXXXX")"
  if [ -d "$here/corpus/$target" ]; then cp "$here/corpus/$target"/* "$corpus/"; fi
  deep_seeds "$target" "$corpus"
  echo "== $target: $seconds s"
  local asan_options="${ASAN_OPTIONS:-}"
  if [ "$target" = page_text ]; then
    asan_options="${asan_options:+$asan_options:}suppressions=$page_text_suppressions"
  fi
  (cd "$out" && ASAN_OPTIONS="$asan_options" \
     "./${target}_fuzz" -max_total_time="$seconds" -max_len="$max_len" \
     -timeout="$(limit_of "$target")" \
     -rss_limit_mb=4096 -dict="$here/$target.dict" "$corpus" 2>&1 | tail -n 5) || status=$?
  rm -rf "$corpus"
  return "$status"
}

run_each() {
  local seconds="$1" out="$2" only="${3:-}" target
  for target in "${targets[@]}"; do
    if [ -z "$only" ] || [ "$only" = "$target" ]; then run "$seconds" "$out" "$target"; fi
  done
}

case "${1:-}" in
  --build) build "$2" ;;
  --run) run_each "$2" "$3" "${4:-}" ;;
  *)
    out="${2:-$(mktemp -d)}"
    build "$out"
    run_each "${1:-60}" "$out" "${3:-}"
    ;;
esac

#!/usr/bin/env bash
# Builds the media probe's libFuzzer target with clang (ASan + UBSan) and runs it
# on a seed corpus of small media files made with the ffmpeg program.
#   tools/fuzz-probe.sh [seconds]       default 600
# Output: build-fuzz/ (binary, corpus, crash files). Crashes land in
# build-fuzz/crashes/; each one found is fixed and kept as a regression test in
# tests/engine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${BV_FUZZ_DIR:-$here/build-fuzz}"
seconds="${1:-600}"
mkdir -p "$out/corpus" "$out/crashes" "$out/seeds"

libs="libavformat libavcodec libavutil libavfilter libswresample libswscale"
sources=()
for f in "$here"/engine/*.cpp "$here"/media/*.cpp; do
  # The effect arguments need the effect library; the probe does not.
  case "$(basename "$f")" in EffectArg.cpp) continue ;; esac
  sources+=("$f")
done
clang++ -std=c++20 -g -O1 -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$here/engine" -I"$here/media" -I"$here/platform/qae/include" \
  $(pkg-config --cflags $libs) \
  "${sources[@]}" "$here/tests/fuzz/ProbeFuzzer.cpp" \
  $(pkg-config --libs $libs) -ldl -lpthread -o "$out/probe_fuzzer"
# The engine asks MediaInfo through this program, found beside the fuzzer.
clang++ -std=c++20 -g -O1 -I"$here/engine" \
  "$here/engine/mediainfo_query/MediaInfoQueryMain.cpp" "$here/engine/MCString.cpp" \
  -ldl -o "$out/bv_mediainfo_query"

# Seeds: short files in the common containers. The first byte of every corpus
# entry selects the extension the fuzzer gives the file (see ProbeFuzzer.cpp).
seed() { # index extension ffmpeg-args...
  local idx="$1" ext="$2"; shift 2
  local tmp="$out/seeds/s$idx.$ext"
  if [ ! -s "$tmp" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "sine=frequency=440:duration=0.3:sample_rate=22050" "$@" "$tmp" || return 0
  fi
  { printf "\\x$(printf %02x "$idx")"; cat "$tmp"; } > "$out/corpus/seed-$ext"
}
seed 0 mp3 -c:a libmp3lame -b:a 32k
seed 1 ts -c:a mp2
seed 2 aac -c:a aac -b:a 32k
seed 3 wav -c:a pcm_s16le
seed 4 mp4 -c:a aac -b:a 32k
seed 5 flac -c:a flac
seed 6 ogg -c:a libvorbis
seed 7 mkv -c:a aac
seed 8 avi -c:a pcm_s16le
seed 10 wma -c:a wmav2
seed 12 amr -ar 8000 -ac 1 -c:a libopencore_amrnb
seed 13 ac3 -ar 48000 -c:a ac3
vseed() { # index extension ffmpeg-args...
  local idx="$1" ext="$2"; shift 2
  local tmp="$out/seeds/v$idx.$ext"
  if [ ! -s "$tmp" ]; then
    ffmpeg -nostdin -loglevel error -y -f lavfi -i "testsrc=size=32x24:rate=5:duration=0.4" \
      -f lavfi -i "sine=duration=0.4:sample_rate=22050" "$@" "$tmp" || return 0
  fi
  { printf "\\x$(printf %02x "$idx")"; cat "$tmp"; } > "$out/corpus/vseed-$ext"
}
vseed 4 mp4 -c:v mpeg4 -c:a aac
vseed 9 swf -c:v flv1 -c:a libmp3lame -ar 22050
vseed 14 flv -c:v flv1 -c:a libmp3lame -ar 22050
vseed 11 m2ts -c:v mpeg2video -c:a mp2

export TMPDIR="${TMPDIR:-/tmp}"
cd "$out"
ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
  ./probe_fuzzer -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
  -artifact_prefix="$out/crashes/" -print_final_stats=1 "$out/corpus" 2>&1 | tee "$out/fuzz.log" | grep -E "^#|ERROR|SUMMARY|stat::|Done" || true

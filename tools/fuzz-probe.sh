#!/usr/bin/env bash
# Builds the media probe's libFuzzer programs with clang (ASan + UBSan) in a build
# folder of their own and runs one of them on a seed corpus of small media files made
# with the ffmpeg program.
#   tools/fuzz-probe.sh [seconds] [fuzzer]     default 600 s, probe_fuzzer_ffmpeg
# fuzzer: probe_fuzzer_ffmpeg  FFmpeg's side of the probe, MediaInfo left out (fast)
#         probe_fuzzer         the whole probe, MediaInfo with a short limit per file
# Environment: BV_FUZZ_DIR (default build-fuzz/), BV_FUZZ_JOBS (compile jobs, 3).
# Output: BV_FUZZ_DIR/ (build, query-build, corpus, crash files, fuzz.log). Crashes land in
# crashes/; each one found is fixed and kept as a regression test in tests/engine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
out="${BV_FUZZ_DIR:-$here/build-fuzz}"
seconds="${1:-600}"
fuzzer="${2:-probe_fuzzer_ffmpeg}"
case "$fuzzer" in probe_fuzzer|probe_fuzzer_ffmpeg) ;; *) echo "unknown fuzzer: $fuzzer" >&2; exit 2 ;; esac
mkdir -p "$out/corpus" "$out/crashes" "$out/seeds"

# The project's own build description, with clang and the sanitizers everywhere, so
# the fuzzer links exactly what the program links. The separation's functions built for
# several processors are built once (QAE_ONE_BUILD): their load-time resolvers would be
# instrumented too and run before the library is relocated.
flags="-g -O1 -fno-omit-frame-pointer -fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=undefined -DQAE_ONE_BUILD"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S "$here" -B "$out/build" -DCMAKE_BUILD_TYPE=Debug -DBV_FUZZ=ON \
  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ "${launcher[@]}" \
  -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined" \
  -DCMAKE_SHARED_LINKER_FLAGS="-fsanitize=address,undefined" >"$out/configure.log" \
  || { cat "$out/configure.log" >&2; exit 1; }
cmake --build "$out/build" -j"${BV_FUZZ_JOBS:-3}" --target "$fuzzer"
# The whole probe asks MediaInfo through bv_mediainfo_query. The sanitized one beside
# the fuzzers starts too slowly for the fuzzer's short limit (see ProbeFuzzSetUp), so
# a plain build of it answers instead, from a build folder of its own.
if [ "$fuzzer" = probe_fuzzer ]; then
  cmake -S "$here" -B "$out/query-build" -DCMAKE_BUILD_TYPE=Release "${launcher[@]}" \
    >"$out/query-configure.log" || { cat "$out/query-configure.log" >&2; exit 1; }
  cmake --build "$out/query-build" -j"${BV_FUZZ_JOBS:-3}" --target bv_mediainfo_query
  export BV_FUZZ_MEDIAINFO_QUERY="$out/query-build/bin/bv_mediainfo_query"
fi

# Seeds: short files in the common containers. The first byte of every corpus
# entry selects the extension the fuzzer gives the file (see tests/fuzz/ProbeFuzzTarget.h).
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

# Every input is written to a file for the probe; in memory when /dev/shm is there,
# which spares the disk and doubles the rate.
if [ -z "${TMPDIR:-}" ]; then
  if [ -d /dev/shm ] && [ -w /dev/shm ]; then TMPDIR="$(mktemp -d /dev/shm/bvfuzz.XXXXXX)"; else TMPDIR=/tmp; fi
  trap 'case "$TMPDIR" in /dev/shm/bvfuzz.*) rm -rf "$TMPDIR" ;; esac' EXIT
fi
export TMPDIR
cd "$out"
# libFuzzer's "stat::average_exec_per_sec" is the figure to compare runs by; the
# fuzzer's own last line says how many of FFmpeg's large blocks were reused
# (tests/fuzz/FfmpegBlockCache.h), without which the rate falls several times over.
# The script ends with the fuzzer's status: not 0 when it found a crash.
# Leaks are looked for after every input that allocated more than it freed. The whole
# probe keeps MediaInfo's last answers, so such inputs are common and harmless: each one
# cost a second run and a heap scan, until libFuzzer gave up on them after a thousand
# ("disabled leak detection after every mutation"). That fuzzer checks for leaks at its
# exit only; the FFmpeg side keeps the check after every input.
leaks=1
[ "$fuzzer" = probe_fuzzer ] && leaks=0
status=0
ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=1" \
  "$out/build/bin/$fuzzer" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=2048 \
  -detect_leaks="$leaks" -artifact_prefix="$out/crashes/" -print_final_stats=1 "$out/corpus" \
  >"$out/fuzz.log" 2>&1 || status=$?
# Reports only: FFmpeg's libjxl prints "JXL_RETURN_IF_ERROR" for every damaged image.
grep -E "^#[0-9]+.*(pulse|DONE)|==[0-9]*== ?ERROR|runtime error:|SUMMARY|stat::|^Done|^fuzzer:" "$out/fuzz.log" || true
exit "$status"

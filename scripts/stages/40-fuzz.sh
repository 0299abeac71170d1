#!/usr/bin/env bash
# Fuzzes with libFuzzer under AddressSanitizer, LeakSanitizer and UndefinedBehaviorSanitizer:
# the host boundary (fuzz/HostBoundaryFuzzer.cpp) on each effect module (VexASCII, then VexGlyph)
# built with coverage counters, plughost's picture reading (fuzz/PictureFuzzer.cpp) and the
# module-file layout check (fuzz/ModuleFileFuzzer.cpp). For each target, first every kept
# regression input (fuzz/regressions/, fuzz/picture-regressions/, fuzz/module-file-regressions/:
# inputs that failed once, and inputs pinning known hazards) runs once, then the fuzzer runs for a
# bounded time (60 s, 45 s for VexGlyph, 45 s and 30 s) from its seed corpus (fuzz/corpus/,
# fuzz/picture-corpus/, fuzz/module-file-corpus/). A crash, a leak, a
# sanitizer report or a broken contract check fails the stage; the input that caused it is
# printed in base64 so it can be added to the target's regressions.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/sanitizer-options.sh
# Linking libFuzzer puts libstdc++ ahead of the shared sanitizer runtime in the program's library
# list, which the runtime's start-up check refuses. libstdc++ defines none of the functions the
# runtime intercepts (malloc and the like come from libc, after the runtime), so the order is
# harmless here and the check is turned off for the fuzzer alone.
export ASAN_OPTIONS="$ASAN_OPTIONS:verify_asan_link_order=0"

build=build-fuzz
seconds=${VEX_FUZZ_SECONDS:-60}
picture_seconds=${VEX_PICTURE_FUZZ_SECONDS:-45}
module_file_seconds=${VEX_MODULE_FILE_FUZZ_SECONDS:-30}
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j"$(nproc)"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
shopt -s nullglob

# fuzz TARGET LABEL SECONDS CORPUS REGRESSIONS [libFuzzer options...]; LABEL names the run's
# scratch corpus and its failing inputs, so one target may run twice.
status=0
fuzz() {
  local name=$1 label=$2 time=$3 corpus=$4 kept=$5
  shift 5
  local fuzzer=$build/fuzz/$name
  local regressions=("$kept"/*)
  if [ ${#regressions[@]} -gt 0 ]; then
    "$fuzzer" -runs=1 "${regressions[@]}"
    echo "$label-regressions: ${#regressions[@]} passed, 0 failed"
  fi
  # New inputs go to a scratch corpus (the first directory); the repository's seeds stay as
  # they are.
  mkdir "$work/$label"
  local result=0
  "$fuzzer" -max_total_time="$time" -print_final_stats=1 -artifact_prefix="$work/$label-" "$@" \
    "$work/$label" "$corpus" || result=$?
  local artifact
  for artifact in "$work/$label"-crash-* "$work/$label"-leak-* "$work/$label"-timeout-* \
    "$work/$label"-oom-*; do
    echo "$label input that failed, $(basename "$artifact"), base64:"
    base64 -w 0 "$artifact"
    echo
  done
  # The bounded run counts as one test in the closing tally.
  if [ "$result" = 0 ]; then
    echo "$label-run: 1 passed, 0 failed"
  else
    echo "$label-run: 0 passed, 1 failed"
    status=$result
  fi
}

# -rss_limit_mb: llvmpipe's JIT and the sanitizers' shadow take more than the default 2 GB of
# resident memory over a long run without any leak.
fuzz host_boundary_fuzzer fuzz-host-boundary "$seconds" fuzz/corpus fuzz/regressions -rss_limit_mb=4096
# VexGlyph: the same scripts reach its text parameter (Characters) with fuzzed texts, and its
# glyph sets, samplings and backgrounds through fuzzed option values.
VEX_FUZZ_MODULE=$build/VexGlyph.so fuzz host_boundary_fuzzer fuzz-host-boundary-vexglyph \
  "${VEX_GLYPH_FUZZ_SECONDS:-45}" fuzz/corpus fuzz/regressions -rss_limit_mb=4096
# The picture target's limits keep every picture within 4 MiB of pixels; a second per input is
# already far slower than any real picture of that size decodes.
fuzz picture_fuzzer fuzz-pictures "$picture_seconds" fuzz/picture-corpus fuzz/picture-regressions -timeout=10
# Module files: small headers whose fields the fuzzer turns; a file of more than 64 KiB reads no
# differently. Each input is written to a scratch file in $TMPDIR, which the stage removes.
TMPDIR="$work" fuzz module_file_fuzzer fuzz-module-file "$module_file_seconds" fuzz/module-file-corpus \
  fuzz/module-file-regressions -max_len=65536 -timeout=10
exit "$status"

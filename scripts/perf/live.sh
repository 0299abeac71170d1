#!/usr/bin/env bash
# plughost live on a 1280x720 video source at the module's default settings: the frames per
# second the window shows (each one a DrawFrame, a letterboxed blit and a buffer swap; the
# clip's frames come from the decoding thread), with and without the panel and with swaps
# waiting for the display or not, against `video --render-only` on the same clip (upload,
# DrawFrame and read-back per frame). Prints medians of interleaved runs and the window's cost
# per frame over render-only.
#
#   scripts/perf/live.sh [--runs N] [--frames N]     defaults: 3 runs of 300 shown frames
#
# Builds plughost and the module in $BUILD_DIR (default: build). Runs under its own Xvfb when
# DISPLAY is unset. Other programs running at the same time lower every rate.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
runs=3
frames=300
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--frames N]" >&2; exit 2 ;;
  esac
done

cmake --preset release -B "$build" >/dev/null
cmake --build "$build" -j2 --target plughost VexASCII >/dev/null
plughost=$PWD/$build/tools/plughost/plughost
module=$PWD/$build/VexASCII.so

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
clip=$out/clip.mp4
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=5" -pix_fmt yuv420p \
  -c:v libx264 "$clip"

echo "clip: 1280x720, 30 fps, 150 frames (live loops it); live shows $frames frames; $runs runs each, medians"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) (figures are only fair below ~1)"

# One run; prints its frames per second.
run() {
  local kind=$1 line
  case "$kind" in
    render) line=$("$plughost" video "$module" "$clip" --render-only) ;;
    bare) line=$("$plughost" live "$module" "$clip" --frames "$frames" --no-panel --no-vsync \
      --no-reload | tail -1) ;;
    panel) line=$("$plughost" live "$module" "$clip" --frames "$frames" --no-vsync --no-reload |
      tail -1) ;;
    vsync) line=$("$plughost" live "$module" "$clip" --frames "$frames" --no-reload | tail -1) ;;
  esac
  sed -n -e 's/.* \([0-9.]*\) fps (upload.*/\1/p' -e 's/^shown .*(\([0-9.]*\) fps).*/\1/p' \
    <<<"$line"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

kinds=(render bare panel vsync)
for ((round = 1; round <= runs; ++round)); do
  for kind in "${kinds[@]}"; do run "$kind" >>"$out/$kind"; done
  echo "round $round of $runs done" >&2
done

render=$(median <"$out/render")
printf '\n%-44s %8s %10s %14s\n' "run" "fps" "ms/frame" "over render"
printf '%-44s %8.1f %10.1f\n' "video --render-only" "$render" \
  "$(awk -v f="$render" 'BEGIN { print 1000 / f }')"
for kind in bare panel vsync; do
  case "$kind" in
    bare) name="live, no panel, no vsync" ;;
    panel) name="live, panel, no vsync" ;;
    vsync) name="live, panel, vsync (swap interval 1)" ;;
  esac
  fps=$(median <"$out/$kind")
  awk -v name="$name" -v fps="$fps" -v render="$render" 'BEGIN {
    printf "%-44s %8.1f %10.1f %+13.0f%%\n", name, fps, 1000 / fps, 100 * (render / fps - 1)
  }'
done

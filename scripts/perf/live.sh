#!/usr/bin/env bash
# plughost live at the module's default settings: the frames per second the window shows (each
# one a DrawFrame, the copy into the window and the buffer swap), against `video --render-only`
# (upload, DrawFrame and read-back per frame, the clip decoded before the clock starts). Live
# runs on a 1280x720 clip (decoded alongside at 30 frames per second) with and without the
# panel and with swaps waiting for the display, and on a still frame of the clip without and
# with the panel: the window's own cost, with no decoding. Every round runs each kind once, in turn;
# a kind's cost over render-only is the median over the rounds of its ratio to that round's
# render-only, which cancels the drifts of a shared machine that medians of fps keep.
#
#   scripts/perf/live.sh [--runs N] [--frames N]     defaults: 5 rounds of 300 shown frames
#
# Builds plughost and the module in $BUILD_DIR (default: build). Runs under its own Xvfb when
# DISPLAY is unset. Other programs running at the same time lower every rate.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${BUILD_DIR:-build}
runs=5
frames=300
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift 2 ;;
    --frames) frames=$2; shift 2 ;;
    *) echo "usage: $0 [--runs N] [--frames N]" >&2; exit 2 ;;
  esac
done

source scripts/perf/plughost-setup.sh
clip=$out/clip.mp4
ffmpeg -v error -y -f lavfi -i "testsrc2=size=1280x720:rate=30:duration=5" -pix_fmt yuv420p \
  -c:v libx264 "$clip"
still=$out/still.png
ffmpeg -v error -y -i "$clip" -frames:v 1 "$still"

echo "clip: 1280x720, 30 fps, 150 frames (live loops it); live shows $frames frames; $runs rounds"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg) (figures are only fair below ~1)"

# One run; prints its frames per second.
run() {
  local kind=$1 line
  local live=("$plughost" live "$module" --frames "$frames" --no-reload)
  case "$kind" in
    render) line=$("$plughost" video "$module" "$clip" --render-only) ;;
    still) line=$("${live[@]}" "$still" --no-panel --no-vsync | tail -1) ;;
    stillpanel) line=$("${live[@]}" "$still" --no-vsync | tail -1) ;;
    bare) line=$("${live[@]}" "$clip" --no-panel --no-vsync | tail -1) ;;
    panel) line=$("${live[@]}" "$clip" --no-vsync | tail -1) ;;
    vsync) line=$("${live[@]}" "$clip" | tail -1) ;;
  esac
  sed -n -e 's/.* \([0-9.]*\) fps (upload.*/\1/p' -e 's/^shown .*(\([0-9.]*\) fps).*/\1/p' \
    <<<"$line"
}

kinds=(render still stillpanel bare panel vsync)
for ((round = 1; round <= runs; ++round)); do
  render=$(run render)
  echo "$render" >>"$out/render"
  for kind in "${kinds[@]:1}"; do
    fps=$(run "$kind")
    echo "$fps" >>"$out/$kind"
    # Frame time over this round's render-only frame time, less one.
    awk -v fps="$fps" -v render="$render" 'BEGIN { print render / fps - 1 }' >>"$out/$kind.over"
  done
  echo "round $round of $runs done" >&2
done

render=$(median <"$out/render")
printf '\n%-46s %8s %10s %14s\n' "run (medians over the rounds)" "fps" "ms/frame" "over render"
printf '%-46s %8.1f %10.1f\n' "video --render-only" "$render" \
  "$(awk -v f="$render" 'BEGIN { print 1000 / f }')"
for kind in "${kinds[@]:1}"; do
  case "$kind" in
    still) name="live, still frame, no panel, no vsync" ;;
    stillpanel) name="live, still frame, panel, no vsync" ;;
    bare) name="live, clip, no panel, no vsync" ;;
    panel) name="live, clip, panel, no vsync" ;;
    vsync) name="live, clip, panel, vsync (swap interval 1)" ;;
  esac
  fps=$(median <"$out/$kind")
  over=$(median <"$out/$kind.over")
  awk -v name="$name" -v fps="$fps" -v over="$over" 'BEGIN {
    printf "%-46s %8.1f %10.1f %+13.0f%%\n", name, fps, 1000 / fps, 100 * over
  }'
done

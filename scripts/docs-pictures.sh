#!/usr/bin/env bash
# Regenerates every picture in docs/ from the sources: the README example and its input (the
# built-in test picture), the chain example (the tests' mixer, then VexASCII), the screenshot of
# `plughost live`, and one contact sheet per parameter in docs/parameters/ made with `plughost
# sheet` from a photograph of Debian's mate-backgrounds package (nature/LadyBird.jpg, (c) 2008
# Charles Barbin, GPL-2+), which this script installs (scripts/setup.sh, the docs group) when it is missing. Needs the Linux build
# with its tests (scripts/run.sh or stage 10 leave it in build/; built here otherwise).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${VEX_LINUX_BUILD_DIR:-$PWD/build}
source scripts/presets.sh
photo=/usr/share/backgrounds/mate/nature/LadyBird.jpg

bash scripts/setup.sh base video docs
[ -f "$build/CMakeCache.txt" ] || cmake --preset release -B "$build" >/dev/null
build_preset release "$build" --target VexASCII plughost PlughostMixer >/dev/null
plughost=$build/tools/plughost/plughost
module=$build/VexASCII.so

# The README example (docs/plughost.md says how it is made).
"$plughost" render "$module" --size 640x360 --set "Color Mode=Source Color" -o docs/example.png
"$plughost" render "$module" --size 640x360 --set Blend=0 -o docs/example-input.png
# The chain example (docs/plughost.md shows the command): the input just made, crossfaded with
# a picture of the tests, then VexASCII.
"$plughost" render "$build/tests/plughost/PlughostMixer.so" docs/example-input.png \
  tests/plughost/pictures/png-rgb8.png --size 480x270 --set Mix=0.4 \
  --then "$module" --set "Color Mode=Source Color" -o docs/chain-example.png

# The photograph, cropped to the ladybird and the flowers below it (16:10, as the tiles).
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -loglevel error -y -i "$photo" -vf "crop=1280:800:1150:420" "$work/photo.png"
mkdir -p docs/parameters
sheet() {
  local name=$1
  shift
  "$plughost" sheet "$module" "$work/photo.png" --tile 400x250 -o "docs/parameters/$name.png" "$@"
}
sheet input --set Blend=0 --vary "Invert=0..0:1"
sheet char-size --vary "Char Size=0..1:3"
sheet color-mode --vary "Color Mode" --columns 2
sheet edge-boost --vary "Edge Boost=0..1:3"
sheet invert --vary Invert
sheet blend --vary "Blend=0..1:3"
sheet contrast --vary "Contrast=0..1:3"
sheet hue-shift --vary "Hue Shift=0..0.75:4" --columns 2 --set "Color Mode=Source Color"
sheet speed --vary "Speed=0..1:3"
# Tiles that show the photograph itself do not compress well as true colour: those sheets
# become 256-colour PNGs to stay near 200 KB.
for picture in docs/parameters/*.png; do
  if [ "$(stat -c %s "$picture")" -gt 200000 ]; then
    ffmpeg -loglevel error -y -i "$picture" -filter_complex \
      "[0]split[a][b];[a]palettegen=max_colors=256:stats_mode=full[p];[b][p]paletteuse=dither=none" \
      "$work/quantised.png"
    mv "$work/quantised.png" "$picture"
  fi
done

# The live window with its panel open, as a person sees it: plughost live on an Xvfb of its own
# the window's size (no window manager, so the window fills it from the corner), the screen
# taken with xwd once it has drawn for a few seconds, then Ctrl-C.
live_display=:$((200 + RANDOM % 700))
Xvfb "$live_display" -screen 0 1280x720x24 -nolisten tcp >/dev/null 2>&1 &
xvfb_pid=$!
sleep 1
DISPLAY=$live_display "$plughost" live "$module" --set "Color Mode=Source Color" >/dev/null 2>&1 &
live_pid=$!
sleep 6
DISPLAY=$live_display xwd -root -silent -out "$work/live.xwd"
kill -INT "$live_pid"
wait "$live_pid" || true
kill "$xvfb_pid"
wait "$xvfb_pid" 2>/dev/null || true
ffmpeg -loglevel error -y -i "$work/live.xwd" docs/live.png

ls -l docs/example.png docs/example-input.png docs/chain-example.png docs/live.png \
  docs/parameters/*.png

#!/usr/bin/env bash
# Regenerates every picture in docs/ from the sources: the README example and its input (the
# built-in test picture), the chain example (the tests' mixer, then VexASCII), the screenshot of
# `plughost live`, VexGlyph's looks in docs/vexglyph/, the templates' modules in docs/authoring/, and one contact sheet per parameter in
# docs/parameters/ made with `plughost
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
build_preset release "$build" --target VexASCII VexGlyph plughost PlughostMixer >/dev/null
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
# VexGlyph's pictures (docs/vexglyph.md shows the commands): a sheet per look on the
# photograph, the transparent background laid over the photograph, and frames across one beat.
glyph=$build/VexGlyph.so
mkdir -p docs/vexglyph
glyph_sheet() {
  local name=$1
  shift
  "$plughost" sheet "$glyph" "$work/photo.png" --tile 400x250 -o "docs/vexglyph/$name.png" "$@"
}
glyph_sheet glyph-set --vary "Glyph Set" --columns 3 --set "Color Mode=Source Color" \
  --set "Characters= .oO0@"
glyph_sheet edge-lines --vary "Edge Lines=0..0.8:3" --set "Glyph Set=Dense"
glyph_sheet sampling --vary Sampling --columns 2 --set "Glyph Set=Sextants" --set "Char Size=0.5"
glyph_sheet background --vary Background --columns 2 --set "Glyph Set=Braille" \
  --set "Color Mode=White"
# Transparent over a second picture: VexGlyph on the built-in test picture with alpha 0 where
# there is no ink, laid over the photograph by ffmpeg's overlay filter.
"$plughost" render "$glyph" --size 640x400 --set "Glyph Set=Dense" --set Background=Transparent \
  --set "Color Mode=White" -o "$work/glyph-transparent.png"
ffmpeg -loglevel error -y -i "$work/photo.png" -i "$work/glyph-transparent.png" \
  -filter_complex "[0]scale=640:400[p];[p][1]overlay" docs/vexglyph/transparent-over-photo.png
# One beat at 120 BPM is half a second: four frames a quarter of a beat apart.
ffmpeg -loglevel error -y -i "$work/photo.png" -vf scale=320:200 "$work/photo-small.png"
frames=()
for time in 0 0.125 0.25 0.375; do
  "$plughost" render "$glyph" "$work/photo-small.png" --set "Beat Pulse=0.4" \
    --set "Glyph Set=Dense" --time $time --tempo 120 -o "$work/beat-$time.png"
  frames+=(-i "$work/beat-$time.png")
done
ffmpeg -loglevel error -y "${frames[@]}" -filter_complex "hstack=inputs=4" docs/vexglyph/beat-pulse.png

# The templates' pictures (docs/authoring.md): each kind of `plughost new` project built against
# this checkout and drawn: the effect as a sheet of its two parameters on the photograph, the
# source likewise, the mixer halfway between the photograph and the built-in test picture.
mkdir -p docs/authoring
for kind in effect source mixer; do
  "$plughost" new "$kind" "Kit_$kind" "$work/Kit_$kind" >/dev/null
  cmake -S "$work/Kit_$kind" -B "$work/Kit_$kind/build" -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$work/Kit_$kind/build" -j2 >/dev/null
done
"$plughost" sheet "$work/Kit_effect/build/Kit_effect.so" "$work/photo.png" --tile 320x200 \
  --vary "Amount=0..1:3" --vary "Tint=0..2:3" -o docs/authoring/effect.png
"$plughost" sheet "$work/Kit_source/build/Kit_source.so" --tile 320x200 \
  --vary "Amount=0..1:3" --vary "Tint=0..2:3" -o docs/authoring/source.png
"$plughost" render "$module" --size 1280x800 --set Blend=0 -o "$work/test-picture.png"
"$plughost" render "$work/Kit_mixer/build/Kit_mixer.so" "$work/photo.png" "$work/test-picture.png" \
  --size 640x400 --set Amount=0.5 -o docs/authoring/mixer.png

# Tiles that show the photograph itself do not compress well as true colour: those sheets
# become 256-colour PNGs to stay near 200 KB.
for picture in docs/parameters/*.png docs/vexglyph/*.png docs/authoring/*.png; do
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
  docs/parameters/*.png docs/vexglyph/*.png docs/authoring/*.png

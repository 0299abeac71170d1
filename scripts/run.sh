#!/usr/bin/env bash
# The main job: installs what is missing, builds the module and plughost (Release, into
# build/) with the example modules the docs use, renders plughost's built-in test picture
# through VexASCII into a PNG and prints the PNG's path.
#
#   scripts/run.sh [OUTPUT.png] [plughost render options...]
#   e.g. scripts/run.sh out.png --size 1920x1080 --set "Color Mode=Source Color"
#        scripts/run.sh --set Invert=on          (build/vexascii.png)
#
# VEX_BUILD_DIR overrides the build folder (default build/); VEX_INSTALL=0 installs nothing
# (see scripts/setup.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

# The output is the first argument unless that is already an option for plughost.
output=build/vexascii.png
if [ $# -gt 0 ] && [ "${1:0:1}" != - ]; then
  output=$1
  shift
fi
build="${VEX_BUILD_DIR:-build}"
source scripts/presets.sh

bash scripts/setup.sh base video >&2
cmake --preset release -B "$build" >&2
# The example modules are the ones docs/plughost.md runs its source, mixer and chain examples on.
build_preset release "$build" -j"$(nproc)" --target VexASCII plughost PlughostSource \
  PlughostMixer >&2
mkdir -p "$(dirname "$output")"
"$build/tools/plughost/plughost" render "$build/VexASCII.so" -o "$output" "$@" >&2
echo "plughost is $(realpath "$build/tools/plughost/plughost"); to type it as 'plughost':" \
  "export PATH=\"$(realpath "$build/tools/plughost"):\$PATH\"" >&2
realpath "$output"

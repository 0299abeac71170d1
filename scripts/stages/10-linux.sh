#!/usr/bin/env bash
# Release build of the module, the tools and the tests; runs the whole CTest suite, then
# plughost check on both modules at level 10.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The folders, targets and CTest options are CMakePresets.json's `release` presets.
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
ctest --preset release
# The validator at its strictest on the built modules, as an author's CI job runs it: any
# failure, crash, timeout or warning fails the stage, but the two warnings each module earns by
# design; the JUnit reports stay in build/ for a CI to read.
viewport='sizes=draws over its whole input texture from 0,0 and ignores the viewport it is handed, by design'
larger='picture-in-texture=lays its output over its input texture, allocated size and all, by design'
build/tools/plughost/plughost check build/VexASCII.so --level 10 --strict --allow "$viewport" \
  --allow "$larger" \
  --junit build/check-level-10.xml
build/tools/plughost/plughost check build/VexGlyph.so --level 10 --strict --allow "$viewport" \
  --allow "$larger" \
  --junit build/check-level-10-glyph.xml

#!/usr/bin/env bash
# Release build of the module, the tools and the tests; runs the whole CTest suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
# The folders, targets and CTest options are CMakePresets.json's `release` presets.
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"
ctest --preset release

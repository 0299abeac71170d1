#!/usr/bin/env bash
# Release build of the module, the tools and the tests; runs the whole CTest suite.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --preset release >/dev/null
cmake --build build -j"$(nproc)"
cd build && ctest --output-on-failure --no-tests=error -j2

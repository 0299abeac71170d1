#!/usr/bin/env bash
# Builds @NAME@ for Linux and checks it as a strict host would. Where the MinGW-w64 cross
# compiler and the framework's Windows libraries are (the framework's scripts/build-windows.sh
# makes them), it builds the DLL as well, and checks it under wine when PLUGHOST_EXE names a
# plughost.exe. PLUGHOST names the Linux plughost when it is not on the PATH.
set -euo pipefail
cd "$(dirname "$0")"
plughost=${PLUGHOST:-plughost}

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2
"$plughost" check build/@NAME@.so --level 10 --strict

framework=$(sed -n 's/^PLUGIN_FRAMEWORK_DIR:PATH=//p' build/CMakeCache.txt)
deps=${WINDOWS_DEPS_PREFIX:-$framework/third_party_build/windows/prefix}
if ! command -v x86_64-w64-mingw32-g++-posix >/dev/null; then
  echo "ci: no Windows build: the MinGW-w64 cross compiler is not installed" \
    "(apt-get install g++-mingw-w64-x86-64)"
  exit 0
fi
if [ ! -d "$deps" ]; then
  echo "ci: no Windows build: no Windows libraries in $deps" \
    "(run the framework's scripts/build-windows.sh, or set WINDOWS_DEPS_PREFIX)"
  exit 0
fi
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_TOOLCHAIN_FILE="$framework/cmake/mingw-w64-x86_64.cmake" \
  -DVEX_WINDOWS_DEPS_PREFIX="$deps" -DPLUGIN_FRAMEWORK_DIR="$framework"
cmake --build build-windows -j2
if [ -n "${PLUGHOST_EXE:-}" ]; then
  wine=$(command -v wine64 || command -v wine || echo /usr/lib/wine/wine64)
  xvfb-run -a "$wine" "$PLUGHOST_EXE" check build-windows/@NAME@.dll --level 5 --strict
fi

#!/usr/bin/env bash
# Makes the release archives with CPack into dist/: VexASCII-<version>-linux-x86_64.tar.gz
# from the Linux build (build/) and VexASCII-<version>-windows-x64.zip from the Windows cross
# build (build-windows/), then dist/SHA256SUMS. Reuses those build trees (stages 10 and 60
# leave them) and builds only the module and plughost in them; a missing tree is configured
# first (Release; the Windows one through scripts/build-windows.sh, without its tests).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
linux_build=${VEX_LINUX_BUILD_DIR:-$root/build}
windows_build=${VEX_WINDOWS_BUILD_DIR:-$root/build-windows}
dist=${VEX_DIST_DIR:-$root/dist}
jobs=${VEX_JOBS:-2}

say() { echo "package: $*" >&2; }

if [ ! -f "$linux_build/CMakeCache.txt" ]; then
  cmake --preset release -B "$linux_build" >/dev/null
fi
if [ ! -f "$windows_build/CMakeCache.txt" ]; then
  VEX_WINDOWS_TESTS=0 VEX_WINDOWS_BUILD_DIR=$windows_build bash scripts/build-windows.sh
fi
for build in "$linux_build" "$windows_build"; do
  if ! grep -q '^CMAKE_BUILD_TYPE:STRING=Release$' "$build/CMakeCache.txt"; then
    say "$build is not a Release build; packages are made from Release builds only"
    exit 1
  fi
  cmake --build "$build" -j"$jobs" --target VexASCII plughost >/dev/null
done

mkdir -p "$dist"
rm -f "$dist"/VexASCII-*.tar.gz "$dist"/VexASCII-*.zip "$dist/SHA256SUMS"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for build in "$linux_build" "$windows_build"; do
  cpack --config "$build/CPackConfig.cmake" -B "$staging/$(basename "$build")" >/dev/null
  mv "$staging/$(basename "$build")"/VexASCII-*.* "$dist/"
done
(cd "$dist" && sha256sum VexASCII-*.tar.gz VexASCII-*.zip >SHA256SUMS)
say "wrote $dist:"
(cd "$dist" && ls -l VexASCII-* SHA256SUMS >&2)

#!/usr/bin/env bash
# Makes the release archives with CPack into dist/: VexASCII-<version>-linux-x86_64.tar.gz
# from the Linux build (build/) and VexASCII-<version>-windows-x64.zip from the Windows cross
# build (build-windows/); the authors' archive VexASCII-<version>-authors-linux-x86_64.tar.gz,
# the Linux build's `authors` install component (cmake/FrameworkPackage.cmake: the framework's
# CMake package, headers and static library, plughost, docs/authoring.md) with the Windows
# build's in its folder windows/ (the same for MinGW-w64, its toolchain file and GLEW, and
# plughost.exe); then dist/SHA256SUMS. Reuses those build trees (stages 10 and 60
# leave them) and builds only the module and plughost in them; a missing tree is configured
# first (Release; the Windows one through scripts/build-windows.sh, without its tests), and so
# is one configured for another checkout (copied along with this one). Any step that fails
# stops the script with its status. Installs what it needs first, or with VEX_INSTALL=0 stops
# before any build naming what is missing (scripts/setup.sh: the base and windows groups).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh base windows
root=$PWD
linux_build=${VEX_LINUX_BUILD_DIR:-$root/build}
windows_build=${VEX_WINDOWS_BUILD_DIR:-$root/build-windows}
dist=${VEX_DIST_DIR:-$root/dist}
jobs=${VEX_JOBS:-2}

say() { echo "package: $*" >&2; }

# A build folder belongs to the checkout that configured it: its Makefiles and its CPack
# configuration name that checkout's files by absolute path, so one copied along with the
# checkout would build and pack the other tree's files. Such a folder is made afresh.
here=$(pwd -P)
configured_for_here() {
  local build cache
  build=$(cd "$1" && pwd -P)
  cache=$1/CMakeCache.txt
  grep -qxF "CMAKE_HOME_DIRECTORY:INTERNAL=$here" "$cache" &&
    grep -qxF "CMAKE_CACHEFILE_DIR:INTERNAL=$build" "$cache"
}
# Only a folder inside this checkout is removed: one elsewhere may be another checkout's own.
for build in "$linux_build" "$windows_build"; do
  [ -f "$build/CMakeCache.txt" ] || continue
  configured_for_here "$build" && continue
  other=$(sed -n 's/^CMAKE_HOME_DIRECTORY:INTERNAL=//p' "$build/CMakeCache.txt")
  case "$(cd "$build" && pwd -P)/" in
    "$here"/?*/)
      say "$build was configured for ${other:-another checkout}; making it afresh"
      rm -rf "$build"
      ;;
    *)
      say "$build was configured for ${other:-another checkout}, not $here; name a build" \
        "folder of this checkout's (VEX_LINUX_BUILD_DIR, VEX_WINDOWS_BUILD_DIR)"
      exit 1
      ;;
  esac
done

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
  cmake --build "$build" -j"$jobs" --target VexASCII VexGlyph plughost pluginframework >/dev/null
done

mkdir -p "$dist"
rm -f "$dist"/VexASCII-*.tar.gz "$dist"/VexASCII-*.zip "$dist/SHA256SUMS"
staging=$(mktemp -d)
trap 'rm -rf "$staging"' EXIT
for build in "$linux_build" "$windows_build"; do
  cpack --config "$build/CPackConfig.cmake" -B "$staging/$(basename "$build")" >/dev/null
  mv "$staging/$(basename "$build")"/VexASCII-*.* "$dist/"
done
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$linux_build/CMakeCache.txt")
authors=VexASCII-$version-authors-linux-x86_64
mkdir -p "$staging/authors/$authors"
cmake --install "$linux_build" --component authors --prefix "$staging/authors/$authors" \
  --strip >/dev/null
cmake --install "$windows_build" --component authors \
  --prefix "$staging/authors/$authors/windows" --strip >/dev/null
# The guide and the templates are the Linux part's: one copy.
rm -rf "$staging/authors/$authors/windows/docs" "$staging/authors/$authors/windows/templates"
tar -C "$staging/authors" -czf "$dist/$authors.tar.gz" "$authors"
(cd "$dist" && sha256sum VexASCII-*.tar.gz VexASCII-*.zip >SHA256SUMS)
say "wrote $dist:"
(cd "$dist" && ls -l VexASCII-* SHA256SUMS >&2)

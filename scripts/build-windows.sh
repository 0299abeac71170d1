#!/usr/bin/env bash
# Cross-builds VexASCII.dll for 64-bit Windows with MinGW-w64, and the Windows test programs.
# GLEW, zlib, libpng, libjpeg-turbo, GLFW and Dear ImGui (from Debian's source packages) and
# googletest (from /usr/src/googletest) are built for Windows once into
# third_party_build/windows/, which git ignores; later runs reuse them and only rebuild what
# changed. Installs what it needs first (scripts/setup.sh: the base and windows groups).
#
#   scripts/build-windows.sh          the DLL, plughost.exe and the tests, in build-windows/
#   VEX_WINDOWS_TESTS=0 ...           the DLL alone (no googletest)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${VEX_WINDOWS_BUILD_DIR:-$root/build-windows}
deps=${VEX_WINDOWS_DEPS_DIR:-$root/third_party_build/windows}
prefix=$deps/prefix
toolchain=$root/cmake/mingw-w64-x86_64.cmake
jobs=${VEX_JOBS:-2}
with_tests=${VEX_WINDOWS_TESTS:-1}

say() { echo "build-windows: $*" >&2; }

# fetch_source PACKAGE DIR-PREFIX: unpacks Debian's source package PACKAGE under $deps/src once
# and prints the folder it made (named DIR-PREFIX-VERSION).
fetch_source() {
  local package=$1 prefix_name=$2
  mkdir -p "$deps/src"
  # As root, apt would hand the download to its sandbox user, who cannot write here.
  local fetch=(apt-get source -qq)
  [ "$(id -u)" -ne 0 ] || fetch+=(-o APT::Sandbox::User=root)
  local dir
  dir=$(find "$deps/src" -maxdepth 1 -type d -name "$prefix_name-*" | head -n1)
  if [ -z "$dir" ]; then
    say "fetching Debian's $package source package"
    if ! (cd "$deps/src" && "${fetch[@]}" "$package" >/dev/null 2>&1); then
      # The newest version may sit in a pool the mirror does not carry (security updates):
      # then the others the source lists name, newest first.
      local version
      for version in "" $(apt-cache showsrc "$package" | awk '/^Version:/ { print $2 }' |
        sort -r -V); do
        (cd "$deps/src" && "${fetch[@]}" "$package${version:+=$version}" >/dev/null 2>&1) &&
          break
      done
    fi
    dir=$(find "$deps/src" -maxdepth 1 -type d -name "$prefix_name-*" | head -n1)
  fi
  [ -n "$dir" ] || { say "no $package source after apt-get source $package"; exit 1; }
  echo "$dir"
}

# GLEW's own CMake build makes the static library and the package files (glew-config.cmake)
# through which the project's find_package(GLEW) finds it.
build_glew() {
  [ -f "$prefix/lib/cmake/glew/glew-config.cmake" ] && return
  local source
  source=$(fetch_source glew glew)
  say "building GLEW for Windows from $(basename "$source")"
  cmake -S "$source/build/cmake" -B "$deps/glew-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_UTILS=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev >/dev/null
  cmake --build "$deps/glew-build" --target glew_s -j"$jobs" >/dev/null
  cmake --install "$deps/glew-build" >/dev/null
}

# The picture readers of plughost.exe: zlib, libpng and libjpeg-turbo, static, from Debian's
# source packages. zlib through its own MinGW makefile; the other two through CMake, which finds
# zlib in the prefix (the toolchain file searches VEX_WINDOWS_DEPS_PREFIX).
build_zlib() {
  [ -f "$prefix/lib/libz.a" ] && return
  local source
  source=$(fetch_source zlib zlib)
  say "building zlib for Windows from $(basename "$source")"
  # Its few sources compiled as they are (Debian's source leaves out zlib's own Windows
  # makefiles).
  rm -rf "$deps/zlib-build"
  mkdir -p "$deps/zlib-build" "$prefix/lib" "$prefix/include"
  local name
  for name in adler32 compress crc32 deflate gzclose gzlib gzread gzwrite infback inffast \
    inflate inftrees trees uncompr zutil; do
    x86_64-w64-mingw32-gcc-posix -O2 -c "$source/$name.c" -o "$deps/zlib-build/$name.o"
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libz.a" "$deps/zlib-build"/*.o
  cp "$source/zlib.h" "$source/zconf.h" "$prefix/include/"
}

build_libpng() {
  [ -f "$prefix/lib/libpng16.a" ] && return
  local source
  source=$(fetch_source libpng1.6 libpng1.6)
  say "building libpng for Windows from $(basename "$source")"
  cmake -S "$source" -B "$deps/libpng-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DVEX_WINDOWS_DEPS_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release -DPNG_SHARED=OFF \
    -DPNG_STATIC=ON -DPNG_TESTS=OFF -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF \
    -DZLIB_INCLUDE_DIR="$prefix/include" -DZLIB_LIBRARY="$prefix/lib/libz.a" \
    -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev >/dev/null
  cmake --build "$deps/libpng-build" -j"$jobs" >/dev/null
  cmake --install "$deps/libpng-build" >/dev/null
}

build_libjpeg() {
  [ -f "$prefix/lib/libjpeg.a" ] && return
  local source
  source=$(fetch_source libjpeg-turbo libjpeg-turbo)
  say "building libjpeg-turbo for Windows from $(basename "$source")"
  # Without the SIMD code: plughost decodes a picture at a time, where it saves milliseconds.
  cmake -S "$source" -B "$deps/libjpeg-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF \
    -DWITH_TURBOJPEG=OFF -DWITH_JPEG8=OFF -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev >/dev/null
  cmake --build "$deps/libjpeg-build" --target jpeg-static -j"$jobs" >/dev/null
  mkdir -p "$prefix/lib" "$prefix/include"
  cp "$deps/libjpeg-build/libjpeg.a" "$prefix/lib/"
  cp "$deps/libjpeg-build/jconfig.h" "$source/jpeglib.h" "$source/jmorecfg.h" \
    "$source/jerror.h" "$prefix/include/"
}

# GLFW's own CMake build: the static library and glfw3Config.cmake, for plughost live.
build_glfw() {
  [ -f "$prefix/lib/cmake/glfw3/glfw3Config.cmake" ] && return
  local source
  source=$(fetch_source glfw3 glfw3)
  say "building GLFW for Windows from $(basename "$source")"
  cmake -S "$source" -B "$deps/glfw-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DGLFW_BUILD_EXAMPLES=OFF \
    -DGLFW_BUILD_TESTS=OFF -DGLFW_BUILD_DOCS=OFF -DCMAKE_INSTALL_PREFIX="$prefix" \
    -Wno-dev >/dev/null
  cmake --build "$deps/glfw-build" -j"$jobs" >/dev/null
  cmake --install "$deps/glfw-build" >/dev/null
}

# Dear ImGui has no build of its own: its core and the GLFW and OpenGL 3 backends go into a
# static libimgui.a, headers into include/imgui as Debian lays them out. Debian's source leaves
# out the stb pieces it takes from libstb; here they are compiled in from libstb-dev's headers.
build_imgui() {
  [ -f "$prefix/lib/libimgui.a" ] && return
  local source
  source=$(fetch_source imgui imgui)
  say "building Dear ImGui for Windows from $(basename "$source")"
  local objects=$deps/imgui-build
  mkdir -p "$objects/stb-include" "$prefix/lib" "$prefix/include/imgui/backends"
  # Only the stb headers, not the rest of /usr/include, on the cross compiler's path.
  ln -sfn /usr/include/stb "$objects/stb-include/stb"
  local file
  for file in imgui.cpp imgui_draw.cpp imgui_tables.cpp imgui_widgets.cpp \
    backends/imgui_impl_glfw.cpp backends/imgui_impl_opengl3.cpp; do
    x86_64-w64-mingw32-g++-posix -std=c++17 -O2 -w -c "$source/$file" -I"$source" \
      -I"$prefix/include" -I"$objects/stb-include" \
      '-DIMGUI_STB_RECT_PACK_FILENAME=<stb/stb_rect_pack.h>' \
      '-DIMGUI_STB_TRUETYPE_FILENAME=<stb/stb_truetype.h>' \
      -o "$objects/$(basename "$file" .cpp).o"
  done
  x86_64-w64-mingw32-ar rcs "$prefix/lib/libimgui.a" "$objects"/*.o
  cp "$source"/*.h "$prefix/include/imgui/"
  cp "$source"/backends/imgui_impl_glfw.h "$source"/backends/imgui_impl_opengl3.h \
    "$source"/backends/imgui_impl_opengl3_loader.h "$prefix/include/imgui/backends/"
}

build_googletest() {
  [ -f "$prefix/lib/cmake/GTest/GTestConfig.cmake" ] && return
  [ -d /usr/src/googletest ] || { say "/usr/src/googletest is missing (libgtest-dev)"; exit 1; }
  say "building googletest for Windows"
  # Windows' own threading primitives rather than winpthread's.
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
    -Dgtest_disable_pthreads=ON -DCMAKE_INSTALL_PREFIX="$prefix" -Wno-dev >/dev/null
  cmake --build "$deps/googletest-build" -j"$jobs" >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
}

bash "$root/scripts/setup.sh" base windows
build_glew
build_zlib
build_libpng
build_libjpeg
build_glfw
build_imgui
[ "$with_tests" = 1 ] && build_googletest

tests_flag=OFF
[ "$with_tests" = 1 ] && tests_flag=ON
# Configure once; later builds let CMake re-run itself when a CMakeLists.txt changes.
if [ ! -f "$build/CMakeCache.txt" ] ||
  ! grep -q "^VEX_BUILD_TESTS:BOOL=$tests_flag$" "$build/CMakeCache.txt" ||
  ! grep -q "^VEX_BUILD_TOOLS:BOOL=ON$" "$build/CMakeCache.txt"; then
  say "configuring $build"
  # CMakePresets.json's `windows`, in the folders this script was given.
  (cd "$root" && cmake --preset windows -B "$build" -DVEX_WINDOWS_DEPS_PREFIX="$prefix" \
    -DVEX_BUILD_TESTS=$tests_flag >/dev/null)
fi
cmake --build "$build" -j"$jobs"
say "built $build/VexASCII.dll and $build/tools/plughost/plughost.exe"

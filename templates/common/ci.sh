#!/usr/bin/env bash
# Builds @NAME@ for Linux and checks it as a strict host would (level 10, --strict); then builds
# @NAME@.dll with the MinGW-w64 cross compiler and checks it under wine with plughost.exe
# (level 5, --strict). The framework is the one the Linux build found: an unpacked authors'
# archive brings its Windows half in windows/ (the package, the toolchain file, GLEW and
# plughost.exe); a checkout brings the toolchain file, and its scripts/build-windows.sh makes
# the Windows libraries and plughost.exe. When a Windows step cannot run, one line says what is
# missing and how to get it, and the script ends with success: the Linux module was checked.
# PLUGHOST and PLUGHOST_EXE name the plughost programs where the framework's are not wanted or
# not there; WINDOWS_DEPS_PREFIX the Windows libraries of a checkout.
set -euo pipefail
cd "$(dirname "$0")"

cmake -S . -B build -DCMAKE_BUILD_TYPE=Release
cmake --build build -j2

# The framework's folder: the prefix of the package found, else the checkout built from.
package=$(sed -n 's/^PluginFramework_DIR:PATH=//p' build/CMakeCache.txt)
if [ -f "$package/PluginFrameworkConfig.cmake" ]; then
  framework=$(cd "$package/../../.." && pwd)
else
  framework=$(sed -n 's/^PLUGIN_FRAMEWORK_DIR:PATH=//p' build/CMakeCache.txt)
fi
plughost=${PLUGHOST:-plughost}
[ -n "${PLUGHOST:-}" ] || [ ! -x "$framework/plughost" ] || plughost=$framework/plughost
"$plughost" check build/@NAME@.so --level 10 --strict

# skip WHAT: the Windows half stops here, saying what it lacks.
skip() {
  echo "ci: $*"
  exit 0
}
command -v x86_64-w64-mingw32-g++-posix >/dev/null ||
  skip "no Windows build: the MinGW-w64 cross compiler is missing (apt-get install g++-mingw-w64-x86-64)"
if [ -f "$framework/windows/mingw-w64-x86_64.cmake" ]; then
  # The archive's Windows prefix: its toolchain file finds the package and GLEW there.
  toolchain=$framework/windows/mingw-w64-x86_64.cmake
  plughost_exe=${PLUGHOST_EXE:-$framework/windows/plughost.exe}
  windows_args=()
elif [ -f "$framework/cmake/mingw-w64-x86_64.cmake" ]; then
  deps=${WINDOWS_DEPS_PREFIX:-$framework/third_party_build/windows/prefix}
  [ -d "$deps" ] || skip "no Windows build: no Windows libraries in $deps" \
    "(run the framework's scripts/build-windows.sh, or set WINDOWS_DEPS_PREFIX)"
  toolchain=$framework/cmake/mingw-w64-x86_64.cmake
  plughost_exe=${PLUGHOST_EXE:-$framework/build-windows/tools/plughost/plughost.exe}
  windows_args=(-DVEX_WINDOWS_DEPS_PREFIX="$deps")
else
  skip "no Windows build: $framework holds no Windows framework" \
    "(the authors' archive has it in windows/; a checkout makes it with scripts/build-windows.sh)"
fi
cmake -S . -B build-windows -DCMAKE_BUILD_TYPE=Release -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
  -DPLUGIN_FRAMEWORK_DIR="$framework" "${windows_args[@]}"
cmake --build build-windows -j2

[ -f "$plughost_exe" ] || skip "build-windows/@NAME@.dll not checked: no plughost.exe" \
  "at $plughost_exe (set PLUGHOST_EXE)"
wine=$(command -v wine64 || command -v wine || true)
[ -n "$wine" ] || [ ! -x /usr/lib/wine/wine64 ] || wine=/usr/lib/wine/wine64
[ -n "$wine" ] || skip "build-windows/@NAME@.dll not checked: wine is missing (apt-get install wine64)"
# No Mono or Gecko: a new wine prefix would ask in a dialog to install them, and wait.
export WINEDEBUG=${WINEDEBUG:--all} WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
check_dll=("$wine" "$plughost_exe" check build-windows/@NAME@.dll --level 5 --strict)
[ -z "${DISPLAY:-}" ] || exec "${check_dll[@]}"
command -v xvfb-run >/dev/null || skip "build-windows/@NAME@.dll not checked: there is no" \
  "display, and no xvfb-run to make one (apt-get install xvfb)"
# On a display of its own, which stays until wine's processes are gone (they complain otherwise).
wineserver=$(command -v wineserver || echo "$(dirname "$(readlink -f "$wine")")/wineserver")
xvfb-run -a bash -c '"${@:2}"; status=$?; "$1" -w; exit $status' bash "$wineserver" "${check_dll[@]}"

#!/usr/bin/env bash
# The Windows DLLs: cross-builds them, checks that each exports exactly the two entry points and
# imports nothing but DLLs every Windows has, and runs the portable tests against it under
# wine on a virtual X display (WGL there is Mesa's, through wine's X11 driver).
set -euo pipefail
cd "$(dirname "$0")/../.."

build=${VEX_WINDOWS_BUILD_DIR:-$PWD/build-windows}
export VEX_WINDOWS_BUILD_DIR=$build
bash scripts/build-windows.sh

objdump=x86_64-w64-mingw32-objdump
status=0
for dll in "$build/VexASCII.dll" "$build/VexGlyph.dll"; do
  name=$(basename "$dll")
  table=$($objdump -p "$dll")
  exports=$(awk '/\[Ordinal\/Name Pointer\] Table/ { listing = 1; next }
                 listing && /^[[:space:]]*$/ { listing = 0 }
                 listing && /\[ *[0-9]+\]/ { print $NF }' <<<"$table" | LC_ALL=C sort | xargs)
  imports=$(awk '/DLL Name:/ { print $3 }' <<<"$table" | xargs)
  echo "$name exports: $exports"
  echo "$name imports: $imports"
  if [ "$exports" != "SetLogCallback plugMain" ]; then
    echo "FAIL: $name must export exactly plugMain and SetLogCallback"
    status=1
  fi
  # The system DLLs a plugin may rely on; anything else (libstdc++-6, libgcc_s, libwinpthread,
  # glew32) would have to be found beside the host and is a build fault.
  for import in $imports; do
    case "${import,,}" in
      kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | msvcrt.dll) ;;
      *)
        echo "FAIL: $name imports $import, which Windows does not ship"
        status=1
        ;;
    esac
  done
done
[ $status = 0 ] || exit 1

windows_build=$build
source scripts/wine-prefix.sh

# CTest runs each test program through wine (the toolchain file's emulator).
xvfb-run -a ctest --test-dir "$build" --output-on-failure --no-tests=error
"$wineserver" -w

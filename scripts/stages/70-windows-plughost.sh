#!/usr/bin/env bash
# plughost.exe against the Linux plughost: under wine on a virtual X display, `info` must list
# the same identity and the eight parameters as the Linux build, and `render` of the built-in
# picture (and `live`'s snapshot after five frames) must give the same pixels with several
# settings, also when written through a symbolic link (picturediff allows only what a
# float on the other side of a cell or texel boundary explains). So must the other kinds of
# module and a chain, on the tests' source and mixer built on both sides: the source at a size
# with its colour set, the mixer on two pictures, and the mixer then VexASCII; and VexGlyph's
# own looks. Runs after the Linux build (stage 10, build/) and the Windows build (stage 60,
# build-windows/); builds what is missing.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

linux_build=${VEX_LINUX_BUILD_DIR:-$root/build}
source scripts/presets.sh
windows_build=${VEX_WINDOWS_BUILD_DIR:-$root/build-windows}
export VEX_WINDOWS_BUILD_DIR=$windows_build
size=640x360
# The built-in picture with each of these; one line per run, the --set arguments split on "|".
settings=(
  "default|"
  "source-color|Color Mode=Source Color"
  "invert-small-cells|Invert=on|Char Size=1"
  "hue-white-half-blend|Hue Shift=0.5|Color Mode=White|Blend=0.5"
  "no-cells-edges-contrast|Char Size=0|Edge Boost=1|Contrast=1"
)
parameter_names=("Char Size" "Color Mode" "Edge Boost" "Invert" "Blend" "Contrast" "Hue Shift"
  "Speed")

# wine needs an X display for WGL; one Xvfb serves the whole stage (the Linux plughost uses it
# too).
if [ -z "${VEX_UNDER_XVFB:-}" ]; then
  start=$SECONDS
  # Stage 10 leaves these built; otherwise configure as it does. Up-to-date targets cost nothing.
  if [ ! -f "$linux_build/CMakeCache.txt" ]; then
    cmake --preset release -B "$linux_build" >/dev/null
  fi
  build_preset release "$linux_build" --target VexASCII VexGlyph plughost picturediff PlughostSource \
    PlughostMixer >/dev/null
  log=$(mktemp)
  if ! bash scripts/build-windows.sh >"$log" 2>&1; then
    cat "$log"
    echo "windows-plughost: the Windows build failed"
    exit 1
  fi
  rm -f "$log"
  echo "windows-plughost: builds ready after $((SECONDS - start)) s"
  exec env VEX_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

source scripts/windows-checks.sh

exe=$windows_build/tools/plughost/plughost.exe
dll=$windows_build/VexASCII.dll
# plughost.exe's console output is text mode: lines end in CR LF. A run that has not ended in
# ten minutes has hung (the slowest here, check at level 5, takes well under one): it is ended
# and fails, so that a hang costs one check and not the whole test command.
run_windows() { timeout -k 10 600 "$wine" "$exe" "$@" | tr -d '\r'; }

# Self-contained like the DLL: the MinGW runtime is linked in, so only system DLLs are imported.
imports=$(x86_64-w64-mingw32-objdump -p "$exe" | awk '/DLL Name:/ { print $3 }' | xargs)
unexpected=""
for name in $imports; do
  case "${name,,}" in
    # shell32: GLFW's window takes dropped files through it (live).
    kernel32.dll | user32.dll | gdi32.dll | opengl32.dll | msvcrt.dll | shell32.dll) ;;
    *) unexpected="$unexpected $name" ;;
  esac
done
if [ -z "$unexpected" ]; then
  pass "plughost.exe imports system DLLs only: $imports"
else
  fail "plughost.exe imports$unexpected, which Windows does not ship"
fi

# info: the eight parameters, and the same catalogue as the Linux build (the first line names
# the module file, which differs).
start=$SECONDS
if run_windows info "$(windows_path "$dll")" >"$work/info-windows.txt" 2>"$work/info-windows.err"; then
  missing=""
  grep -q '^Parameters (8)$' "$work/info-windows.txt" || missing="the count 8"
  for name in "${parameter_names[@]}"; do
    grep -qE "^ +[0-9]+  $name  " "$work/info-windows.txt" || missing="$missing '$name'"
  done
  "$linux_plughost" info "$linux_build/VexASCII.so" >"$work/info-linux.txt"
  if [ -n "$missing" ]; then
    fail "info: the listing lacks $missing"
    cat "$work/info-windows.txt"
  elif ! diff <(tail -n +2 "$work/info-linux.txt") <(tail -n +2 "$work/info-windows.txt"); then
    fail "info: plughost.exe and the Linux plughost describe the module differently"
  else
    pass "info lists the eight parameters, as on Linux"
  fi
else
  fail "info: plughost.exe failed"
  cat "$work/info-windows.err"
fi

# render: each setting on both platforms, compared pixel by pixel.
for entry in "${settings[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  label=${fields[0]}
  args=()
  for assignment in "${fields[@]:1}"; do
    [ -z "$assignment" ] || args+=(--set "$assignment")
  done
  if ! run_windows render "$(windows_path "$dll")" --size $size "${args[@]}" \
    -o "$(windows_path "$work/$label-windows.png")" \
    >/dev/null 2>"$work/$label.err"; then
    fail "render $label: plughost.exe failed"
    cat "$work/$label.err"
    continue
  fi
  "$linux_plughost" render "$linux_build/VexASCII.so" --size $size "${args[@]}" \
    -o "$work/$label-linux.png" >/dev/null
  compare_pictures "render $label" "$work/$label-linux.png" "$work/$label-windows.png"
done

# An output name that is a symbolic link to an existing file in another folder: the link must
# stay, and the file it points to receive the picture, with no temporary file left in either
# folder. The link is made on the Linux side; wine shows it to the program as the file itself,
# so plughost.exe finds where it ends through the file's final path.
mkdir -p "$work/link-target"
echo old >"$work/link-target/real.png"
ln -s link-target/real.png "$work/link.png"
if ! run_windows render "$(windows_path "$dll")" --size $size \
  -o "$(windows_path "$work/link.png")" >/dev/null 2>"$work/link.err"; then
  fail "render through a link: plughost.exe failed"
  cat "$work/link.err"
elif [ ! -L "$work/link.png" ]; then
  fail "render through a link: the link was replaced by a file"
elif [ -n "$(find "$work" "$work/link-target" -maxdepth 1 -name '*.partial-*')" ]; then
  fail "render through a link: a temporary file was left behind"
else
  compare_pictures "render through a link" "$work/default-linux.png" "$work/link-target/real.png"
fi

# Pictures read from files: the same PNG and JPEG reading on both sides (a JPEG turned by its
# EXIF orientation, a 16-bit PNG whose alpha is composited over black). Blend 0 hands the
# picture through, so the outputs show what each side read.
for input in jpeg-orientation-6.jpg png-rgba16.png; do
  label=input-${input%.*}
  path=$root/tests/plughost/pictures/$input
  if ! run_windows render "$(windows_path "$dll")" "$(windows_path "$path")" --set Blend=0 \
    -o "$(windows_path "$work/$label-windows.png")" >/dev/null 2>"$work/$label.err"; then
    fail "render $label: plughost.exe failed"
    cat "$work/$label.err"
    continue
  fi
  "$linux_plughost" render "$linux_build/VexASCII.so" "$path" --set Blend=0 \
    -o "$work/$label-linux.png" >/dev/null
  compare_pictures "render $label" "$work/$label-linux.png" "$work/$label-windows.png"
done

# Names outside any one ANSI code page (Cyrillic, Greek, Chinese): the module, the input and
# the output are found, the output lands under its own name, and what plughost.exe prints of
# the names is UTF-8, byte for byte as given.
unicode=$work/Юникод-Ελληνικά-漢字
mkdir -p "$unicode"
cp "$dll" "$unicode/Модуль.dll"
cp "$root/tests/plughost/pictures/jpeg-orientation-6.jpg" "$unicode/Фото-φωτογραφία.jpg"
if run_windows info "$(windows_path "$unicode/Модуль.dll")" >"$work/unicode-info.txt" \
  2>"$work/unicode.err" &&
  grep -qxF "Module        $(windows_path "$unicode/Модуль.dll")" "$work/unicode-info.txt"; then
  pass "info on a module with a Cyrillic name in a folder of three scripts, named in UTF-8"
else
  fail "info on a module with a Cyrillic name: $(head -c 300 "$work/unicode-info.txt" "$work/unicode.err")"
fi
if run_windows render "$(windows_path "$unicode/Модуль.dll")" \
  "$(windows_path "$unicode/Фото-φωτογραφία.jpg")" --set Blend=0 \
  -o "$(windows_path "$unicode/出力-έξοδος.png")" >"$work/unicode-render.txt" 2>"$work/unicode.err" &&
  grep -qF "wrote $(windows_path "$unicode/出力-έξοδος.png")" "$work/unicode-render.txt"; then
  compare_pictures "render from and to Cyrillic, Greek and Chinese names" \
    "$work/input-jpeg-orientation-6-linux.png" "$unicode/出力-έξοδος.png"
else
  fail "render with Unicode names: $(cat "$work/unicode-render.txt" "$work/unicode.err")"
fi

# Device names are refused as outputs, with any extension and in any folder: Windows would send
# the picture to the device and no file would appear.
for name in com1.png aux.png NUL.jpg "$(windows_path "$work")\\Lpt9.bmp"; do
  if run_windows render "$(windows_path "$dll")" --size 16x16 -o "$name" \
    >/dev/null 2>"$work/device.err"; then
    fail "render -o $name: written, to a device"
  elif grep -q "is a device's name on Windows" "$work/device.err"; then
    pass "render -o $name is refused: $(head -n 1 "$work/device.err")"
  else
    fail "render -o $name: $(cat "$work/device.err")"
  fi
done

# An output is never an input, nor two outputs one file, however the names are spelled:
# letter case and a drive-letter path to the same file are refused, and the input stays as it
# was.
mkdir -p "$work/clash/d1" "$work/clash/d2"
cp "$root/tests/plughost/pictures/png-rgb8.png" "$work/clash/photo.png"
cp "$work/clash/photo.png" "$work/clash/d1/Pic.png"
cp "$work/clash/photo.png" "$work/clash/d2/pic.png"
clash() { # clash NAME MESSAGE ARGS...: plughost.exe render ARGS is refused with MESSAGE, exit 2
  local name=$1 message=$2 status=0
  shift 2
  (cd "$work/clash" && "$wine" "$exe" render "$(windows_path "$dll")" "$@") >/dev/null \
    2>"$work/clash.err" || status=$?
  if [ $status = 2 ] && grep -q "$message" "$work/clash.err" &&
    cmp -s "$work/clash/photo.png" "$root/tests/plughost/pictures/png-rgb8.png"; then
    pass "$name is refused: $(head -n 1 "$work/clash.err" | tr -d '\r')"
  else
    fail "$name: status $status, $(cat "$work/clash.err")"
  fi
}
clash "an output that is its input in other letter case" "is an input" photo.png -o PHOTO.PNG
clash "an output that is its input by its full path" "is an input" photo.png \
  -o "$(windows_path "$work/clash/photo.png")"
clash "two outputs that differ only in letter case" "are one file on this file system" \
  'd1\Pic.png' 'd2\pic.png' -o out4
[ ! -e "$work/clash/out4" ] || fail "the refused render made its output folder"

# A module that crashes in its first call, with a display where a crash dialog could wait for a
# person: info and render name the crash at once, and check reports it crashed (not a load that
# timed out), each well within the time a dialog would hold them; each shows the crashing
# thread's frames, the first in the module's own exported function.
crashing=$(windows_path "$windows_build/PlughostCrashing.dll")
for command in info render check; do
  case $command in
    info) args=() ;;
    render) args=(-o "$(windows_path "$work/crash.png")") ;;
    check) args=(--level 1) ;;
  esac
  started=$SECONDS status=0
  timeout 120 "$wine" "$exe" $command "$crashing" "${args[@]}" >"$work/crash.out" 2>&1 ||
    status=$?
  took=$((SECONDS - started))
  if [ $status != 0 ] && [ $status != 124 ] && [ $took -lt 60 ] &&
    grep -q "crashed" "$work/crash.out" && ! grep -q "did not load within" "$work/crash.out" &&
    grep -q "#0 \[module\] PlughostCrashing.dll: crashplugin::WriteThroughNowhere()+0x" \
      "$work/crash.out"; then
    pass "$command on a crashing module names the crash in $took s: $(grep -m1 crashed "$work/crash.out" | tr -d '\r')"
  else
    fail "$command on a crashing module: status $status after $took s: $(tail -n 3 "$work/crash.out")"
  fi
done
[ ! -e "$work/crash.png" ] || fail "render on a crashing module left a picture"

# Sources, mixers and chains, with the tests' source and mixer (tests/windows.cmake builds them
# beside VexASCII.dll). render_both LABEL ARGS... runs `render ARGS -o PICTURE` on both sides and
# compares the pictures; in ARGS @NAME is a module (NAME.so of the Linux build, NAME.dll of the
# Windows one) and a word starting with / a file, handed to plughost.exe as a Windows path.
linux_module() {
  case $1 in
    VexASCII | VexGlyph) echo "$linux_build/$1.so" ;;
    *) echo "$linux_build/tests/plughost/$1.so" ;;
  esac
}
render_both() {
  local label=$1 name=$2 arg
  shift 2
  local linux_args=() windows_args=()
  for arg in "$@"; do
    case $arg in
      @*)
        linux_args+=("$(linux_module "${arg#@}")")
        windows_args+=("$(windows_path "$windows_build/${arg#@}.dll")")
        ;;
      /*)
        linux_args+=("$arg")
        windows_args+=("$(windows_path "$arg")")
        ;;
      *)
        linux_args+=("$arg")
        windows_args+=("$arg")
        ;;
    esac
  done
  if ! run_windows render "${windows_args[@]}" -o "$(windows_path "$work/$name-windows.png")" \
    >/dev/null 2>"$work/$name.err"; then
    fail "$label: plughost.exe failed"
    cat "$work/$name.err"
    return
  fi
  if ! "$linux_plughost" render "${linux_args[@]}" -o "$work/$name-linux.png" >/dev/null \
    2>"$work/$name.err"; then
    fail "$label: the Linux plughost failed"
    cat "$work/$name.err"
    return
  fi
  compare_pictures "$label" "$work/$name-linux.png" "$work/$name-windows.png"
}
# The mixer's pictures: the built-in picture at $size, as VexASCII hands it through (Blend 0),
# and a 32x16 picture of four colour quarters that the mixer stretches over the first.
"$linux_plughost" render "$linux_build/VexASCII.so" --size $size --set Blend=0 \
  -o "$work/test-picture.png" >/dev/null
quarters=$root/tests/plughost/pictures/png-rgb8.png
render_both "render source at 200x120 with its colour set" source @PlughostSource --size 200x120 \
  --set Red=0.1 --set Green=0.6 --set Blue=0.9
render_both "render mixer on two pictures, Mix=0.3" mixer @PlughostMixer \
  "$work/test-picture.png" "$quarters" --set Mix=0.3
render_both "render chain: mixer, then VexASCII in Source Color" chain @PlughostMixer \
  "$work/test-picture.png" "$quarters" --size 480x270 --set Mix=0.4 \
  --then @VexASCII --set "Color Mode=Source Color"
# VexGlyph's own looks: its font atlas, dot sets, edge lines, average sampling, backgrounds and
# the beat pulse drawn by the same shaders through WGL.
render_both "render VexGlyph: Braille, edge lines, transparent background" glyph-braille \
  @VexGlyph --size $size --set "Glyph Set=Braille" --set "Edge Lines=0.5" \
  --set Background=Transparent
render_both "render VexGlyph: Custom characters, averaged, dim source, beat pulse" glyph-custom \
  @VexGlyph --size $size --set "Glyph Set=Custom" --set "Characters=.oO@" --set Sampling=Average \
  --set "Background=Dim Source" --set "Beat Pulse=0.6" --time 0.1 --tempo 120

# live: a GLFW window with a WGL context under wine, five frames, the last one written on quit;
# the same pixels as the Linux live's snapshot.
for entry in "${settings[@]:0:2}"; do
  IFS='|' read -r -a fields <<<"$entry"
  label=live-${fields[0]}
  args=()
  for assignment in "${fields[@]:1}"; do
    [ -z "$assignment" ] || args+=(--set "$assignment")
  done
  if ! run_windows live "$(windows_path "$dll")" --size $size "${args[@]}" --frames 5 \
    --no-panel --snapshot "$(windows_path "$work/$label-windows.png")" \
    >/dev/null 2>"$work/$label.err"; then
    fail "$label: plughost.exe live failed"
    cat "$work/$label.err"
    continue
  fi
  "$linux_plughost" live "$linux_build/VexASCII.so" --size $size "${args[@]}" --frames 5 \
    --no-panel --snapshot "$work/$label-linux.png" >/dev/null
  compare_pictures "$label" "$work/$label-linux.png" "$work/$label-windows.png"
done

# check: the validator passes the DLL at level 5 under wine, each check in a child plughost.exe
# of its own (their reports cross a text-mode pipe).
if run_windows check "$(windows_path "$dll")" --level 5 >"$work/check.txt" 2>&1; then
  pass "check: $(grep '^check ' "$work/check.txt")"
else
  fail "check: plughost.exe check found faults or could not run"
  cat "$work/check.txt"
fi

# dependencies: the probe linked with MinGW's runtime as DLLs loads here because those DLLs are
# on wine's path, as they might be on its author's PATH; the check names them, the DLLs a host
# without them cannot load it for, with the fix. One check at level 1: a few seconds.
shared_dll=$(find "$windows_build" -name PlughostProbeSharedRuntime.dll -print -quit)
runtime_dir=$(dirname "$(x86_64-w64-mingw32-g++-posix -print-file-name=libstdc++-6.dll)")
runtime_path="$(windows_path "$runtime_dir");$(windows_path /usr/x86_64-w64-mingw32/lib)"
if [ -z "$shared_dll" ]; then
  fail "dependencies: no PlughostProbeSharedRuntime.dll in $windows_build"
elif (export WINEPATH=$runtime_path && run_windows check "$(windows_path "$shared_dll")" \
  --only dependencies) >"$work/dependencies.txt" 2>&1; then
  fail "dependencies: a module that imports MinGW's runtime DLLs passed"
  cat "$work/dependencies.txt"
elif grep -q '^failed  *dependencies ' "$work/dependencies.txt" &&
  grep -q 'libstdc++-6.dll (MinGW.s runtime: link with -static-libgcc -static-libstdc++' \
    "$work/dependencies.txt"; then
  pass "dependencies: names libstdc++-6.dll, imported from MinGW's runtime, and the fix"
else
  fail "dependencies: the failure does not name libstdc++-6.dll and the fix"
  cat "$work/dependencies.txt"
fi
# And without them on the path it does not load at all: the error names the DLLs not found.
if [ -n "$shared_dll" ] && ! run_windows info "$(windows_path "$shared_dll")" \
  >"$work/unfound.txt" 2>&1 && grep -q 'cannot be found: .*libstdc++-6.dll' "$work/unfound.txt"; then
  pass "a module whose DLLs are not found: the load error names libstdc++-6.dll"
else
  fail "a module whose DLLs are not found: the load error does not name libstdc++-6.dll"
  cat "$work/unfound.txt"
fi

# The comparison itself must tell different pictures apart.
if "$picturediff" "$work/default-linux.png" "$work/invert-small-cells-linux.png" >/dev/null; then
  fail "picturediff takes two different settings' pictures for the same"
else
  pass "picturediff tells two settings' pictures apart"
fi
"$wineserver" -w
echo "windows-plughost: wine runs and comparisons took $((SECONDS - start)) s"
echo "windows-plughost: $passed passed, $failed failed"
[ "$failed" = 0 ]

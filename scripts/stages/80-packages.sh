#!/usr/bin/env bash
# The release archives: makes them with scripts/package.sh (from the build trees of stages 10
# and 60, building only what is missing), checks SHA256SUMS, then unpacks each archive into an
# empty folder and runs the packaged plughost on the packaged module from there: --version,
# `info`, and renders of the built-in picture compared with the Linux build tree's (the Windows
# archive under wine), and README's try-it commands as written. Also: the archive's file list,
# the Windows version resources and exports, and that INSTALL names the Debian packages the
# Linux binaries load. The authors' archive: unpacked outside the checkout, its plughost writes
# a new module of each kind, whose ci.sh builds it with the packages beside plughost (no
# checkout path) for Linux and Windows and checks both strictly, timed.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD

linux_build=${VEX_LINUX_BUILD_DIR:-$root/build}
source scripts/presets.sh
windows_build=${VEX_WINDOWS_BUILD_DIR:-$root/build-windows}
export VEX_LINUX_BUILD_DIR=$linux_build VEX_WINDOWS_BUILD_DIR=$windows_build
dist=$root/dist
version=$(sed -n -E 's/^project\(VexASCII VERSION ([0-9.]+).*/\1/p' CMakeLists.txt)
size=320x180
settings=("default|" "source-color-inverted|Color Mode=Source Color|Invert=on")
# VexGlyph's looks that its Classic one (VexASCII's pixels) does not cover.
glyph_settings=("braille-transparent|Glyph Set=Braille|Background=Transparent|Edge Lines=0.5"
  "custom-average|Glyph Set=Custom|Characters=.oO@|Sampling=Average|Background=Dim Source")
contents=(README.md LICENSE INSTALL docs/parameters.md docs/parameters/color-mode.png
  docs/plughost.md)

# wine needs an X display for WGL; one Xvfb serves the whole stage.
if [ -z "${VEX_UNDER_XVFB:-}" ]; then
  start=$SECONDS
  log=$(mktemp)
  if ! bash scripts/package.sh >"$log" 2>&1; then
    cat "$log"
    echo "packages: making the archives failed"
    echo "packages: 0 passed, 1 failed"
    exit 1
  fi
  rm -f "$log"
  build_preset release "$linux_build" --target picturediff >/dev/null
  echo "packages: archives ready after $((SECONDS - start)) s"
  exec env VEX_UNDER_XVFB=1 xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

source scripts/windows-checks.sh

# The build tree's pictures, the reference for both archives.
for entry in "${settings[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  args=()
  for assignment in "${fields[@]:1}"; do [ -z "$assignment" ] || args+=(--set "$assignment"); done
  "$linux_plughost" render "$linux_build/VexASCII.so" --size $size "${args[@]}" \
    -o "$work/${fields[0]}-build.png" >/dev/null
done
for entry in "${glyph_settings[@]}"; do
  IFS='|' read -r -a fields <<<"$entry"
  args=()
  for assignment in "${fields[@]:1}"; do args+=(--set "$assignment"); done
  "$linux_plughost" render "$linux_build/VexGlyph.so" --size $size "${args[@]}" \
    -o "$work/${fields[0]}-build.png" >/dev/null
done

check "SHA256SUMS matches the three archives" \
  bash -c "cd '$dist' && sha256sum -c SHA256SUMS && [ \$(wc -l <SHA256SUMS) = 3 ]"

# render_matches PLATFORM MODULE SETTINGS...: renders each entry of SETTINGS (a label, then
# --set assignments, split by '|') with the packaged plughost and compares it with the build
# tree's picture of that label. Uses test_archive's `run`.
render_matches() {
  local platform=$1 module=$2 entry
  shift 2
  for entry in "$@"; do
    IFS='|' read -r -a fields <<<"$entry"
    local label=${fields[0]}
    local args=() output=$work/$label-$platform.png
    for assignment in "${fields[@]:1}"; do [ -z "$assignment" ] || args+=(--set "$assignment"); done
    local target=$output
    [ "$platform" != windows-x64 ] || target=$(windows_path "$output")
    if ! run render "$module" --size $size "${args[@]}" -o "$target" >"$work/render.txt" 2>&1; then
      fail "$platform: render $label failed"
      cat "$work/render.txt"
    elif report=$("$picturediff" "$work/$label-build.png" "$output"); then
      pass "$platform: render $label matches the build tree's: ${report##*$'\n'}"
    else
      fail "$platform: render $label differs from the build tree's: $report"
    fi
  done
}

# test_archive PLATFORM ARCHIVE PLUGHOST SUFFIX: unpacks into an empty folder and runs it there
# on both modules (VexASCII and VexGlyph, with the platform's SUFFIX).
test_archive() {
  local platform=$1 archive=$2 plughost_name=$3 suffix=$4
  local folder=$work/$platform
  mkdir "$folder"
  if [[ $archive == *.zip ]]; then
    (cd "$folder" && unzip -q "$archive")
  else
    tar -xzf "$archive" -C "$folder"
  fi
  local top=$folder/VexASCII-$version-$platform
  local missing="" helpers=()
  # The dependencies check's loader, beside plughost on Linux (Windows reads import tables).
  [ "$platform" = windows-x64 ] || helpers=(plughost-bareload)
  for name in "VexASCII$suffix" "VexGlyph$suffix" "$plughost_name" "${helpers[@]}" "${contents[@]}"; do
    # The zip's text files carry an extension, so that Windows opens them.
    case "$platform:$name" in windows-x64:LICENSE | windows-x64:INSTALL) name=$name.txt ;; esac
    [ -f "$top/$name" ] || missing="$missing $name"
  done
  if [ -z "$missing" ]; then pass "$platform: the archive holds both modules, plughost and the docs"
  else fail "$platform: the archive lacks$missing"; fi

  # Runs the packaged plughost from inside the unpacked folder, on the packaged module.
  local run module glyph_module
  if [ "$platform" = windows-x64 ]; then
    run() { (cd "$top" && "$wine" "./$plughost_name" "$@" | tr -d '\r'); }
    module=$(windows_path "$top/VexASCII$suffix")
    glyph_module=$(windows_path "$top/VexGlyph$suffix")
  else
    run() { (cd "$top" && "./$plughost_name" "$@"); }
    module=./VexASCII$suffix
    glyph_module=./VexGlyph$suffix
  fi
  if run --version >"$work/version.txt" 2>&1 && grep -qx "plughost $version (VexASCII)" "$work/version.txt"; then
    pass "$platform: plughost --version says $version"
  else
    fail "$platform: plughost --version: $(cat "$work/version.txt")"
  fi
  if run info "$module" >"$work/info.txt" 2>&1 && grep -q '^Parameters (8)$' "$work/info.txt" &&
    diff <(tail -n +2 "$work/info.txt") <("$linux_plughost" info "$linux_build/VexASCII.so" | tail -n +2) >/dev/null; then
    pass "$platform: info describes the module as the build tree's does"
  else
    fail "$platform: info"
    cat "$work/info.txt"
  fi
  if run info "$glyph_module" >"$work/info.txt" 2>&1 && grep -q '^Parameters (13)$' "$work/info.txt" &&
    diff <(tail -n +2 "$work/info.txt") <("$linux_plughost" info "$linux_build/VexGlyph.so" | tail -n +2) >/dev/null; then
    pass "$platform: info describes VexGlyph as the build tree's does"
  else
    fail "$platform: info on VexGlyph"
    cat "$work/info.txt"
  fi
  # The packaged plughost finds what its dependencies check needs (its loader on Linux), and the
  # packaged module needs nothing a host lacks.
  if run check "$module" --only dependencies >"$work/check.txt" 2>&1 &&
    grep -q '^passed  *dependencies ' "$work/check.txt"; then
    pass "$platform: the module passes the dependencies check of the packaged plughost"
  else
    fail "$platform: check --only dependencies"
    cat "$work/check.txt"
  fi
  render_matches "$platform" "$module" "${settings[@]}"
  render_matches "$platform" "$glyph_module" "${glyph_settings[@]}"
}

test_archive linux-x86_64 "$dist/VexASCII-$version-linux-x86_64.tar.gz" plughost .so

# README's try-it commands as written, from the folder the archive was unpacked in (the one
# holding VexASCII-<version>-linux-x86_64/), with a photo.jpg for them to read.
linux_folder=$work/linux-x86_64
try_it=$(sed -n '/^- \*\*Try it\*\*/,/^  ```$/p' "$linux_folder/VexASCII-$version-linux-x86_64/README.md" |
  sed -n '/^  ```sh$/,/^  ```$/p' | sed '1d;$d;s/^  //')
"$linux_plughost" render "$linux_build/VexASCII.so" --size 96x54 \
  -o "$linux_folder/VexASCII-$version-linux-x86_64/photo.jpg" >/dev/null
if [ -n "$try_it" ] && (cd "$linux_folder" && bash -euc "$try_it") >"$work/try-it.txt" 2>&1 &&
  [ -f "$linux_folder/VexASCII-$version-linux-x86_64/out.png" ]; then
  pass "README's try-it commands run as written in the unpacked folder"
else
  fail "README's try-it commands: $(tail -n 3 "$work/try-it.txt" 2>/dev/null)"
fi
test_archive windows-x64 "$dist/VexASCII-$version-windows-x64.zip" plughost.exe .dll
"$wineserver" -w

# Windows: the version resources, and the DLL's exports unchanged by them.
windows_top=$work/windows-x64/VexASCII-$version-windows-x64
for file in VexASCII.dll VexGlyph.dll plughost.exe; do
  resource=$(strings -el "$windows_top/$file" | tr '\n' '|')
  missing=""
  for text in "FileVersion|$version" "ProductVersion|$version" "ProductName|VexASCII" \
    "CompanyName|Lanternfish Studios" "OriginalFilename|$file" "FileDescription|"; do
    [[ $resource == *"$text"* ]] || missing="$missing '${text%%|*}'"
  done
  if [ -z "$missing" ]; then pass "$file carries a version resource for $version"
  else fail "$file: the version resource lacks$missing"; fi
done
for file in VexASCII.dll VexGlyph.dll; do
  exports=$(x86_64-w64-mingw32-objdump -p "$windows_top/$file" |
    awk '/\[Ordinal\/Name Pointer\] Table/ { listing = 1; next }
         listing && /^[[:space:]]*$/ { listing = 0 }
         listing && /\[ *[0-9]+\]/ { print $NF }' | LC_ALL=C sort | xargs)
  if [ "$exports" = "SetLogCallback plugMain" ]; then pass "$file exports exactly plugMain and SetLogCallback"
  else fail "$file exports: $exports"; fi
done

# Linux: every Debian package the packaged binaries load is named in INSTALL, or comes with one
# that is (a dependency), or is part of every Debian system.
linux_top=$work/linux-x86_64/VexASCII-$version-linux-x86_64
# The package names on INSTALL's apt-get lines (and their continuation lines).
install_line=$(sed -n -E '/apt-get install/ { :more; /\\$/ { N; b more }; p }' "$linux_top/INSTALL" | tr '\n' ' ')
named=$(grep -oE '\blib[a-z0-9.+-]+|\bffmpeg\b' <<<"$install_line" | sort -u | xargs)
covered=" $named $(for p in $named; do apt-cache depends "$p" 2>/dev/null | awk '/Depends:/ { print $2 }'; done | xargs) "
unnamed=""
for binary in VexASCII.so VexGlyph.so plughost plughost-bareload; do
  # The libraries the binary names itself (NEEDED), where the loader finds them.
  needed=" $(readelf -d "$linux_top/$binary" | sed -n -E 's/.*\(NEEDED\).*\[(.*)\]/\1/p' | xargs) "
  for library in $(ldd "$linux_top/$binary" | awk -v needed="$needed" \
    '/=>/ && index(needed, " " $1 " ") { print $3 }'); do
    package=$(dpkg -S "$(readlink -f "$library")" 2>/dev/null | head -n1 | cut -d: -f1) || true
    [ -n "$package" ] || continue
    # Every Debian system has these: apt itself needs them.
    case "$package" in libc6 | libgcc-s1 | libstdc++6) continue ;; esac
    [[ $covered == *" $package "* ]] || unnamed="$unnamed $package($binary)"
  done
done
if [ -z "$unnamed" ]; then pass "INSTALL names the packages the Linux binaries need: $named"
else fail "INSTALL does not name$unnamed"; fi
# plughost starts Xvfb itself when there is no display, which nothing it links brings along.
if grep -qE 'apt-get install .*\bxvfb\b' "$linux_top/INSTALL"; then pass "INSTALL names xvfb for headless use"
else fail "INSTALL does not name xvfb, which plughost runs without a display"; fi

# The authors' archive, used as docs/authoring.md gives it: for each kind, unpacked afresh outside
# the checkout, a new module written by its plughost and the project's ci.sh run, which builds
# the .so with the package beside plughost and checks it at level 10 --strict, then builds the
# DLL with the archive's Windows half and checks it with its plughost.exe under wine at level 5
# --strict. Timed from unpacking to the last check.
authors=VexASCII-$version-authors-linux-x86_64
# test_authors KIND NAME
test_authors() {
  local kind=$1 name=$2 folder=$work/authors-$1
  local top=$folder/$authors log=$work/authors-$1.txt start=$SECONDS
  mkdir "$folder"
  if (cd "$folder" && tar -xzf "$dist/$authors.tar.gz" && cd "$authors" &&
    ./plughost new "$kind" "$name" && bash "$name/ci.sh") >"$log" 2>&1 &&
    grep -q "^check $name: .*(level 10, strict" "$log" &&
    grep -q "^check $name: .*(level 5, strict" "$log"; then
    pass "authors' archive, $kind: ci.sh built $name.so and $name.dll and both passed their strict checks (Linux level 10, Windows level 5 under wine), $((SECONDS - start)) s from unpacking"
  else
    fail "authors' archive, $kind: unpack, new and ci.sh: $(grep '^ci: ' "$log" || tail -n 5 "$log")"
  fi
  # Each build found its platform's package in the archive, and nothing of the checkout.
  if grep -qx "PluginFramework_DIR:PATH=$top/lib/cmake/PluginFramework" \
    "$top/$name/build/CMakeCache.txt" 2>/dev/null &&
    grep -qx "PluginFramework_DIR:PATH=$top/windows/lib/cmake/PluginFramework" \
      "$top/$name/build-windows/CMakeCache.txt" 2>/dev/null &&
    ! grep -rqF "$root/" "$top/$name"; then
    pass "authors' archive, $kind: both builds used the unpacked packages alone"
  else
    fail "authors' archive, $kind: a build did not use the unpacked packages alone"
  fi
}
test_authors effect Glow
test_authors source Dawn
test_authors mixer Fade
"$wineserver" -w
# A Linux build pointed at the Windows package passes it over and names it.
authors_top=$work/authors-effect/$authors
if ! cmake -S "$authors_top/Glow" -B "$work/linux-at-windows" \
  -DPLUGIN_FRAMEWORK_DIR="$authors_top/windows" >"$work/wrong.txt" 2>&1 &&
  grep -qF "not suitable for this build: $authors_top/windows/lib/cmake/PluginFramework/PluginFrameworkConfig.cmake, version $version (for Windows)" \
    "$work/wrong.txt"; then
  pass "authors' archive: a Linux build refuses the Windows package, naming it"
else
  fail "authors' archive: a Linux build pointed at the Windows package: $(tail -n 5 "$work/wrong.txt")"
fi
missing=""
for name in plughost plughost-bareload docs/authoring.md docs/authoring/effect.png \
  templates/effect/@NAME@.cpp include/framework/CFFGLPlugin.h \
  lib/libpluginframework.a lib/cmake/PluginFramework/PluginFrameworkConfig.cmake \
  windows/plughost.exe windows/mingw-w64-x86_64.cmake windows/include/framework/CFFGLPlugin.h \
  windows/lib/libpluginframework.a windows/lib/cmake/PluginFramework/PluginFrameworkConfig.cmake \
  windows/lib/libglew32.a windows/lib/cmake/glew/glew-config.cmake; do
  [ -f "$authors_top/$name" ] || missing="$missing $name"
done
if [ -z "$missing" ]; then
  pass "authors' archive: holds the packages, headers and libraries for Linux and Windows, the toolchain file, plughost, plughost.exe and docs"
else
  fail "authors' archive lacks$missing"
fi

echo "packages: $passed passed, $failed failed"
[ "$failed" = 0 ]

#!/usr/bin/env bash
# scripts/package.sh in a copied checkout, with cmake, cpack, the Windows build and the package
# tools (dpkg-query, apt-get) standing in as small fakes that write what a real configure writes
# (a cache naming its folders) and log what they were asked: missing packages are installed with
# one update, or, with installing turned off, named in one line before any build; build folders
# copied along from another checkout are made afresh, a build folder elsewhere that belongs to
# another checkout is refused and left alone, and a failed build stops the script with no
# archives.
# Usage: package_test.sh PATH/TO/scripts/package.sh (scripts/setup.sh beside it is used too)
set -uo pipefail
package=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
check() {  # check DESCRIPTION COMMAND...
  if "${@:2}"; then
    echo "ok: $1"
  else
    echo "FAILED: $1; package.sh said:"
    cat "$work/err"
    failed=1
  fi
}

mkdir -p "$work/bin" "$work/checkout/scripts"
cp "$package" "$(dirname "$package")/setup.sh" "$work/checkout/scripts/"
# The package tools: $FAKE_MISSING lists the packages not installed; apt-get install installs.
cat >"$work/bin/dpkg-query" <<'FAKE'
#!/usr/bin/env bash
grep -qx "${@: -1}" "$FAKE_MISSING" || echo "install ok installed"
FAKE
cat >"$work/bin/apt-get" <<'FAKE'
#!/usr/bin/env bash
echo "apt-get $*" >>"$FAKE_LOG"
for name in "$@"; do sed -i "/^$name\$/d" "$FAKE_MISSING"; done
FAKE
printf '#!/bin/sh\necho Package: glew\n' >"$work/bin/apt-cache"
printf '#!/bin/sh\necho 0\n' >"$work/bin/id"
# A configured folder as CMake leaves it: the cache names the source and the build folder.
cat >"$work/bin/configure" <<'FAKE'
#!/usr/bin/env bash
mkdir -p "$2"
printf 'CMAKE_BUILD_TYPE:STRING=Release\nCMAKE_PROJECT_VERSION:STATIC=1.0.0\nCMAKE_CACHEFILE_DIR:INTERNAL=%s\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\n' \
  "$(cd "$2" && pwd -P)" "$1" >"$2/CMakeCache.txt"
FAKE
cat >"$work/bin/cmake" <<'FAKE'
#!/usr/bin/env bash
echo "cmake $*" >>"$FAKE_LOG"
if [ "$1" = --preset ]; then exec configure "$(pwd -P)" "$4"; fi
[ "$1" = --build ] && [ -n "${FAKE_BUILD_FAILS:-}" ] && { echo "make: *** Error 2" >&2; exit 2; }
exit 0
FAKE
cat >"$work/bin/cpack" <<'FAKE'
#!/usr/bin/env bash
echo "cpack $*" >>"$FAKE_LOG"
case "$4" in *windows*) archive=windows-x64.zip ;; *) archive=linux-x86_64.tar.gz ;; esac
mkdir -p "$4" && echo "$2" >"$4/VexASCII-1.0.0-$archive"
FAKE
cat >"$work/checkout/scripts/build-windows.sh" <<'FAKE'
echo "build-windows $VEX_WINDOWS_BUILD_DIR" >>"$FAKE_LOG"
configure "$(pwd -P)" "$VEX_WINDOWS_BUILD_DIR"
FAKE
chmod +x "$work/bin"/*
export PATH="$work/bin:$PATH" FAKE_LOG=$work/log FAKE_MISSING=$work/missing
: >"$FAKE_MISSING"

# Build folders configured for /elsewhere/original, with its objects, as `cp -a` copies them.
copied_builds() {
  rm -rf "$work/checkout/build" "$work/checkout/build-windows" "$work/checkout/dist"
  for name in build build-windows; do
    mkdir -p "$work/checkout/$name"
    (cd "$work/checkout" && configure /elsewhere/original "$name")
    sed -i "s|INTERNAL=$work/checkout/$name|INTERNAL=/elsewhere/original/$name|" \
      "$work/checkout/$name/CMakeCache.txt"
    touch "$work/checkout/$name/old-object.o"
  done
  : >"$FAKE_LOG"
}

# A machine without the cross compiler and wine: with installing off, one line and no build.
copied_builds
printf 'g++-mingw-w64-x86-64\nwine64\n' >"$FAKE_MISSING"
VEX_INSTALL=0 bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "with installing off, missing packages stop it with status 1 (was $status)" [ $status = 1 ]
check "in one line naming them and the command" \
  grep -qx "setup: missing Debian packages: g++-mingw-w64-x86-64 wine64 (installing is turned off: VEX_INSTALL=0); install them with: sudo apt-get install g++-mingw-w64-x86-64 wine64" "$work/err"
check "and nothing else said" [ "$(wc -l <"$work/err")" = 1 ]
check "before any build or install" [ ! -s "$FAKE_LOG" ]
# With installing on, one update and one install of just those two, then the archives.
bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "with installing on, it installs and packages (status $status)" [ $status = 0 ]
check "one update, one install of the missing packages" \
  [ "$(grep '^apt-get' "$FAKE_LOG" | sed -E 's/ -[a-z-]+//g')" = "$(printf 'apt-get update\napt-get install g++-mingw-w64-x86-64 wine64')" ]
check "the install comes before the builds" \
  [ "$(head -n 2 "$FAKE_LOG" | cut -d' ' -f1 | uniq)" = apt-get ]

copied_builds
bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "a copied checkout packages with status 0 (was $status)" [ $status = 0 ]
check "the copied build folders are made afresh" \
  bash -c "! ls '$work'/checkout/build*/old-object.o 2>/dev/null"
check "the Linux build is configured here" grep -qx "cmake --preset release -B $work/checkout/build" "$FAKE_LOG"
check "the Windows build is configured here" grep -qx "build-windows $work/checkout/build-windows" "$FAKE_LOG"
check "it says why" grep -q "build was configured for /elsewhere/original; making it afresh" "$work/err"
check "the three archives and SHA256SUMS are written" \
  [ "$(ls "$work/checkout/dist" | xargs)" = "SHA256SUMS VexASCII-1.0.0-authors-linux-x86_64.tar.gz VexASCII-1.0.0-linux-x86_64.tar.gz VexASCII-1.0.0-windows-x64.zip" ]

# A second run finds its own folders and configures nothing.
: >"$FAKE_LOG"
bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "a second run succeeds (was $status)" [ $status = 0 ]
check "a second run reuses its folders" bash -c "! grep -q -e --preset -e '^build-windows ' '$FAKE_LOG'"

copied_builds
FAKE_BUILD_FAILS=1 bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "a failed build stops the script with a non-zero status (was $status)" [ $status != 0 ]
check "a failed build packs nothing" bash -c "! grep -q cpack '$FAKE_LOG' && [ ! -e '$work/checkout/dist/SHA256SUMS' ]"

# A build folder outside the checkout that another checkout configured is not ours to remove.
copied_builds
mkdir -p "$work/other"
mv "$work/checkout/build" "$work/other/build"
VEX_LINUX_BUILD_DIR=$work/other/build bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "another checkout's build folder is refused (status $status)" [ $status = 1 ]
check "and left as it was" [ -f "$work/other/build/old-object.o" ]
check "with a reason" grep -q "not $work/checkout" "$work/err"

exit $failed

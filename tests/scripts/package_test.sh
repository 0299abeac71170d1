#!/usr/bin/env bash
# scripts/package.sh in a copied checkout, with cmake, cpack and the Windows build standing in
# as small fakes that write what a real configure writes (a cache naming its folders) and log
# what they were asked: build folders copied along from another checkout are made afresh, a
# build folder elsewhere that belongs to another checkout is refused and left alone, and a
# failed build stops the script with no archives.
# Usage: package_test.sh PATH/TO/scripts/package.sh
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
cp "$package" "$work/checkout/scripts/package.sh"
# A configured folder as CMake leaves it: the cache names the source and the build folder.
cat >"$work/bin/configure" <<'FAKE'
#!/usr/bin/env bash
mkdir -p "$2"
printf 'CMAKE_BUILD_TYPE:STRING=Release\nCMAKE_CACHEFILE_DIR:INTERNAL=%s\nCMAKE_HOME_DIRECTORY:INTERNAL=%s\n' \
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
export PATH="$work/bin:$PATH" FAKE_LOG=$work/log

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

copied_builds
bash "$work/checkout/scripts/package.sh" 2>"$work/err"
status=$?
check "a copied checkout packages with status 0 (was $status)" [ $status = 0 ]
check "the copied build folders are made afresh" \
  bash -c "! ls '$work'/checkout/build*/old-object.o 2>/dev/null"
check "the Linux build is configured here" grep -qx "cmake --preset release -B $work/checkout/build" "$FAKE_LOG"
check "the Windows build is configured here" grep -qx "build-windows $work/checkout/build-windows" "$FAKE_LOG"
check "it says why" grep -q "build was configured for /elsewhere/original; making it afresh" "$work/err"
check "both archives and SHA256SUMS are written" [ "$(ls "$work/checkout/dist" | wc -l)" = 3 ]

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

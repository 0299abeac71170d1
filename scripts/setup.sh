#!/usr/bin/env bash
# The one install step of the project's scripts: each script asks for the groups of Debian
# packages it needs, and only the missing ones are installed (one `apt-get update`, then one
# `apt-get install`), so nothing is installed twice. Where installing is turned off or not
# possible, it stops the caller before any build with one line: the missing packages and the
# command that installs them.
#
#   scripts/setup.sh [GROUP...]    no group: every group but docs (what the test command needs)
#   VEX_INSTALL=0 ...              install nothing; a missing package is an error
#
# Groups: base (the module, plughost and the tests built with gcc), video (ffmpeg, for
# plughost's video and live), test (the test stages' tools: sanitizers, shader validator, window
# driving), windows (the MinGW-w64 cross build and wine, and the apt sources of the libraries it
# builds for Windows), docs (the pictures in docs/). Needs root, or sudo, to install.
set -euo pipefail

group_packages() {
  case "$1" in
    base)
      echo build-essential cmake pkg-config libglew-dev libgl-dev libx11-dev libgl1-mesa-dri \
        libglx-mesa0 xvfb xauth libgtest-dev libstb-dev libcli11-dev libjpeg62-turbo-dev \
        libpng-dev zlib1g-dev libglfw3-dev libimgui-dev
      ;;
    video) echo ffmpeg ;;
    test) echo glslang-tools clang libclang-rt-14-dev valgrind xdotool x11-apps unzip ;;
    windows) echo g++-mingw-w64-x86-64 wine64 dpkg-dev ;;
    docs) echo mate-backgrounds x11-apps ;;
    *) return 1 ;;
  esac
}

say() { echo "setup: $*" >&2; }

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(base video test windows)
packages=()
for group in "${groups[@]}"; do
  if ! listed=$(group_packages "$group"); then
    say "no group '$group'; the groups are base, video, test, windows and docs"
    exit 2
  fi
  read -r -a names <<<"$listed"
  packages+=("${names[@]}")
done

# What stops the caller: one line, the packages and how to install them, and why this script
# did not.
stop() {
  say "missing Debian packages: ${missing[*]} ($1); install them with:" \
    "sudo apt-get install ${missing[*]}"
  exit 1
}

if ! command -v dpkg-query >/dev/null; then
  missing=("${packages[@]}")
  stop "no dpkg-query here to tell what is installed: these are Debian 12's names"
fi
missing=()
for p in "${packages[@]}"; do
  case " ${missing[*]} " in *" $p "*) continue ;; esac
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

# The Windows build fetches its libraries' Debian source packages: apt must list deb-src
# entries, which Debian images often leave out. Enabled here so that the one update below
# reads them too.
sources_needed=0
case " ${groups[*]} " in
  *" windows "*)
    if [ -z "$(apt-cache showsrc glew 2>/dev/null | head -n1)" ]; then sources_needed=1; fi
    ;;
esac

[ ${#missing[@]} -gt 0 ] || [ $sources_needed = 1 ] || exit 0
if [ ${#missing[@]} -gt 0 ] && [ "${VEX_INSTALL:-1}" = 0 ]; then
  stop "installing is turned off: VEX_INSTALL=0"
fi
if [ "${VEX_INSTALL:-1}" = 0 ]; then exit 0; fi
as_root=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null; then
    [ ${#missing[@]} -eq 0 ] && exit 0
    stop "not root, and no sudo to become root"
  fi
  as_root=(sudo)
fi
if ! command -v apt-get >/dev/null; then
  [ ${#missing[@]} -eq 0 ] && exit 0
  stop "no apt-get here"
fi

enable_deb_src() {
  local file
  for file in /etc/apt/sources.list.d/*.sources; do
    [ -f "$file" ] || continue
    if grep -qE '^Types:' "$file" && ! grep -qE '^Types:.*deb-src' "$file"; then
      "${as_root[@]}" sed -i -E 's/^Types:[[:space:]]*deb[[:space:]]*$/Types: deb deb-src/' "$file"
    fi
  done
  for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$file" ] || continue
    if grep -qE '^deb[[:space:]]' "$file" && ! grep -qE '^deb-src[[:space:]]' "$file"; then
      sed -n -E 's/^deb([[:space:]])/deb-src\1/p' "$file" | "${as_root[@]}" tee -a "$file" >/dev/null
    fi
  done
}

export DEBIAN_FRONTEND=noninteractive
if [ $sources_needed = 1 ]; then
  say "adding deb-src entries to the apt sources (the Windows build fetches source packages)"
  enable_deb_src
fi
say "installing ${missing[*]:-no packages, reading the apt sources}"
"${as_root[@]}" apt-get update -qq
[ ${#missing[@]} -eq 0 ] ||
  "${as_root[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"

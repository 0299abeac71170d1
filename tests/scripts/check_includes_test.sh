#!/usr/bin/env bash
# scripts/check-includes.sh on a small tree of plughost's layers: the clean tree, each layer
# including only downwards, passes; one planted include at a time (up, sideways, relative, into
# a folder the table does not know) fails, naming the file:line, the include and the rule; a
# checkout without tools/plughost/ or its sources is an error, not a pass.
# Usage: check_includes_test.sh PATH/TO/scripts/check-includes.sh
set -uo pipefail
checker=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
  echo "FAILED: $1"
  sed 's/^/  /' "$work/out"
  failed=1
}

# The clean tree: one header per folder, each including the layer below it, the way plughost
# does (the full path from the root, or a library below plughost).
tree=$work/clean/tools/plughost
mkdir -p "$tree"/{cli,commands,chain,sources,frames,live,check/rig,check/checks,gl,pictures}
mkdir -p "$tree"/{ffmpeg,platform,bareload}
write() {  # write FILE INCLUDE...: a source file of the tree with these includes
  local file=$1
  shift
  mkdir -p "$(dirname "$file")"
  {
    echo '#pragma once'
    for target in "$@"; do echo "#include \"$target\""; done
    echo '#include <vector>'
  } >"$file"
}
p=tools/plughost
write "$tree/Main.cpp" $p/commands/Run.h $p/cli/Options.h $p/platform/Terminal.h
write "$tree/commands/Run.h" $p/cli/Options.h $p/live/App.h $p/check/rig/Runner.h
write "$tree/cli/Options.h" $p/chain/Chain.h $p/pictures/Picture.h client/PathText.h
write "$tree/live/App.h" $p/frames/Pipeline.h $p/sources/Source.h $p/chain/Chain.h
write "$tree/check/checks/Timing.cpp" $p/check/rig/Runner.h $p/frames/Timing.h
write "$tree/check/rig/Runner.h" $p/chain/Chain.h $p/platform/Child.h
write "$tree/frames/Pipeline.h" $p/sources/Source.h $p/ffmpeg/Encoder.h
write "$tree/frames/Timing.h"
write "$tree/sources/Source.h" $p/chain/Chain.h $p/pictures/Picture.h
write "$tree/chain/Chain.h" $p/gl/Framebuffer.h host/HostInterface.h
write "$tree/gl/Framebuffer.h" $p/pictures/Picture.h tools/glcontext/GLContext.h
write "$tree/pictures/Picture.h" $p/platform/OutputFile.h
write "$tree/ffmpeg/Encoder.h" $p/pictures/Picture.h $p/platform/Child.h
write "$tree/platform/Terminal.h" client/PathText.h
write "$tree/platform/Child.h"
write "$tree/platform/OutputFile.h"
printf '#include <stdio.h>\n' >"$tree/bareload/BareLoad.c"

if bash "$checker" "$work/clean" >"$work/out" 2>&1; then
  echo "ok: the clean tree passes"
else
  fail "the clean tree was refused"
fi

# Each case plants one line in a copy of the clean tree: FILE|LINE|what the report must say.
cases=(
  "gl/Framebuffer.h|#include \"$p/cli/Options.h\"|$p/gl/Framebuffer.h:4: $p/cli/Options.h: gl may include only"
  "cli/Options.h|#include \"$p/commands/Run.h\"|$p/cli/Options.h:5: $p/commands/Run.h: cli may include only"
  "chain/Chain.h|#include \"$p/sources/Source.h\"|$p/chain/Chain.h:4: $p/sources/Source.h: chain may include only"
  "check/rig/Runner.h|#include \"$p/check/checks/Timing.cpp\"|check/rig may include only"
  "platform/Child.h|#  include <$p/gl/Framebuffer.h>|$p/platform/Child.h:2: $p/gl/Framebuffer.h: platform may include only: platform, and the libraries below plughost"
  "pictures/Picture.h|#include \"../chain/Chain.h\"|$p/pictures/Picture.h:3: ../chain/Chain.h: name the header from the project root"
  "frames/Pipeline.h|#include \"Timing.h\"|$p/frames/Pipeline.h:4: Timing.h: name the header from the project root"
  "sources/Source.h|#include \"$p/newlayer/Thing.h\"|$p/sources/Source.h:4: $p/newlayer/Thing.h: folder 'newlayer' is not in the layer table"
  "newlayer/Thing.cpp|#include \"$p/chain/Chain.h\"|$p/newlayer/Thing.cpp:1: (the file itself): folder 'newlayer' is not in the layer table"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r file line expected <<<"$entry"
  rm -rf "$work/planted"
  cp -r "$work/clean" "$work/planted"
  target=$work/planted/$p/$file
  mkdir -p "$(dirname "$target")"
  touch "$target"
  # Before the closing `#include <vector>` (the last line), so the line number is known.
  if [[ -s $target ]]; then
    sed -i "\$i $line" "$target"
  else
    echo "$line" >"$target"
  fi
  bash "$checker" "$work/planted" >"$work/out" 2>&1
  status=$?
  if [[ $status -eq 1 ]] && grep -qF -- "$expected" "$work/out" &&
    grep -qF "check-includes: 1 include(s)" "$work/out"; then
    echo "ok: refused '$line' in $file"
  else
    fail "'$line' in $file: status $status, expected 1 and one report with '$expected'"
  fi
done

# A checkout with no plughost, or none of its sources, is a mistake in the call, never a pass.
mkdir -p "$work/empty/tools/plughost/cli"
for checkout in nothing-here empty; do
  bash "$checker" "$work/$checkout" >"$work/out" 2>&1
  status=$?
  if [[ $status -eq 2 ]]; then
    echo "ok: the checkout '$checkout' is an error"
  else
    fail "the checkout '$checkout' ended with $status, not 2"
  fi
done
exit $failed

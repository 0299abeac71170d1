#!/usr/bin/env bash
# Checks that plughost's sources include only their own layer and the layers below it: reads
# every `#include "tools/plughost/..."` under ROOT/tools/plughost/ and names file:line, the
# include and the rule of each one that points up or sideways where the table does not allow.
# Usage: check-includes.sh [ROOT]   (ROOT: the checkout, by default the one holding this script)
# Exit status: 0 all includes point down, 1 a rule is broken, 2 nothing to check or unreadable.
set -euo pipefail

root=${1:-$(cd "$(dirname "$0")/.." && pwd)}
tree=$root/tools/plughost
if [[ ! -d $tree ]]; then
  echo "check-includes: no folder $tree to check" >&2
  exit 2
fi

# The layers, top to bottom, and what each may include besides itself. A layer is a folder of
# tools/plughost/ (check/ counts as its two folders: the checks use the rig, never the other
# way); `main` is the files at the top, Main.cpp. client/, host/ and tools/glcontext/ lie
# below all of these and are not in the table: any layer may include them.
#   commands above cli: a command reads its typed options; the command line knows no command.
#   cli may include the types it parses into, from every layer below it.
#   Among chain, sources, frames, live and check, only the pairs named here: a chain of
#   modules knows nothing of where frames come from; sources fill a chain's inputs; frames
#   (the video pipeline) draw a chain from sources; live sits on all three, check on chain
#   and frames.
#   gl, pictures and ffmpeg use each other; platform uses nothing of plughost; bareload is a
#   program of its own.
layer_table='
main          commands cli chain sources frames live check/rig check/checks gl pictures ffmpeg platform
commands      cli chain sources frames live check/rig check/checks gl pictures ffmpeg platform
cli           chain sources frames live check/rig check/checks gl pictures ffmpeg platform
live          chain sources frames gl pictures ffmpeg platform
check/checks  check/rig chain frames gl pictures ffmpeg platform
check/rig     chain frames gl pictures ffmpeg platform
frames        chain sources gl pictures ffmpeg platform
sources       chain gl pictures ffmpeg platform
chain         gl pictures ffmpeg platform
gl            pictures ffmpeg platform
pictures      gl ffmpeg platform
ffmpeg        gl pictures platform
platform
bareload
'

declare -A allowed=()
while read -r layer below; do
  [[ -n $layer ]] && allowed[$layer]=" $layer $below "
done <<<"$layer_table"

# The layer a path under tools/plughost/ belongs to, into $layer: its first folder (two under
# check/), or `main` for a file at the top.
layer_of() {
  local path=$1
  if [[ $path != */* ]]; then
    layer=main
  elif [[ $path == check/*/* ]]; then
    path=${path#check/}
    layer=check/${path%%/*}
  else
    layer=${path%%/*}
  fi
}

table=scripts/check-includes.sh
failures=0
refuse() {  # refuse FILE:LINE INCLUDE RULE
  echo "$1: $2: $3"
  failures=$((failures + 1))
}

include='^[[:space:]]*#[[:space:]]*include[[:space:]]*["<]([^">]*)[">]'
mapfile -t sources < <(cd "$root" && find tools/plughost -type f \
  \( -name '*.h' -o -name '*.hpp' -o -name '*.c' -o -name '*.cpp' -o -name '*.mm' \) | sort)
if ((${#sources[@]} == 0)); then
  echo "check-includes: no sources in $tree to check" >&2
  exit 2
fi
# grep finding no include at all is fine; a file it cannot read is not.
status=0
found_includes=$(cd "$root" && grep -HnE "$include" "${sources[@]}") || status=$?
if ((status > 1)); then
  echo "check-includes: cannot read every source under $tree" >&2
  exit 2
fi
for file in "${sources[@]}"; do
  layer_of "${file#tools/plughost/}"
  from=$layer
  [[ -n ${allowed[$from]+set} ]] ||
    refuse "$file:1" "(the file itself)" "folder '$from' is not in the layer table of $table"
done
while IFS= read -r found; do
  file=${found%%:*}
  rest=${found#*:}
  number=${rest%%:*}
  [[ ${rest#*:} =~ $include ]] || continue
  target=${BASH_REMATCH[1]}
  layer_of "${file#tools/plughost/}"
  from=$layer
  [[ -n ${allowed[$from]+set} ]] || continue  # already named above
  # A relative include would slip past the table: plughost names its headers from the root.
  if [[ $target == ../* || $target == */../* || $target == ./* ]]; then
    refuse "$file:$number" "$target" "name the header from the project root, not relative"
    continue
  fi
  if [[ $target != */* && -f $root/${file%/*}/$target ]]; then
    refuse "$file:$number" "$target" "name the header from the project root, not by its bare name"
    continue
  fi
  [[ $target == tools/plughost/* ]] || continue
  layer_of "${target#tools/plughost/}"
  to=$layer
  if [[ -z ${allowed[$to]+set} ]]; then
    refuse "$file:$number" "$target" "folder '$to' is not in the layer table of $table"
  elif [[ ${allowed[$from]} != *" $to "* ]]; then
    read -ra may <<<"${allowed[$from]}"
    refuse "$file:$number" "$target" \
      "$from may include only: ${may[*]}, and the libraries below plughost"
  fi
done <<<"$found_includes"

if ((failures)); then
  echo "check-includes: $failures include(s) against plughost's layers (table in $table)"
  exit 1
fi
echo "check-includes: ${#sources[@]} files, every include points down"

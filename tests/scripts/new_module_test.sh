#!/usr/bin/env bash
# An author's first steps, as README's authors' section gives them: `plughost new` for each kind
# of module, the project it wrote configured and built on its own (the framework reached with
# add_subdirectory, and nothing of this project's modules, tools or tests in its build), and the
# module checked at level 10 with --strict. Then what `new` must refuse, with the folder left as
# it was.
# Usage: new_module_test.sh PATH/TO/plughost FRAMEWORK_SOURCE_DIR
set -uo pipefail
plughost=$1
framework=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
pass() { echo "ok: $1"; }
fail() {
  echo "FAILED: $1"
  [ -f "$work/log" ] && tail -n 30 "$work/log"
  failed=1
}

for kind in effect source mixer; do
  name=First_$kind
  project=$work/$kind
  if ! "$plughost" new "$kind" "$name" "$project" --framework "$framework" >"$work/log" 2>&1; then
    fail "$kind: plughost new"
    continue
  fi
  if ! { cmake -S "$project" -B "$project/build" && cmake --build "$project/build" -j2; } \
    >"$work/log" 2>&1; then
    fail "$kind: the new project does not build"
    continue
  fi
  if cmake --build "$project/build" --target help | grep -qiE "vexascii|vexglyph|plughost|_test"; then
    fail "$kind: the project's build holds targets of the framework's own project"
  else
    pass "$kind: built with the framework alone"
  fi
  if "$plughost" check "$project/build/$name.so" --level 10 --strict >"$work/log" 2>&1; then
    pass "$kind: passes check --level 10 --strict"
  else
    fail "$kind: check --level 10 --strict"
  fi
done

# refused: exit 2, one line, nothing written or replaced
mkdir -p "$work/taken" && echo mine >"$work/taken/notes.txt"
echo keep >"$work/afile"
refusals=(
  "a folder that holds files|effect Glow $work/taken|is not empty"
  "a file as the folder|effect Glow $work/afile|is a file"
  "an unknown kind|filter Glow $work/x|no kind 'filter'"
  "a name with a space|effect My_Glow! $work/x|may hold only"
  "a name too long for hosts|effect Glow0123456789ABCDEF $work/x|longer than 16"
  "an identifier not of four|effect Glow $work/x --id ABC|four characters"
)
for refusal in "${refusals[@]}"; do
  IFS='|' read -r what args expected <<<"$refusal"
  read -r -a argv <<<"$args"
  "$plughost" new "${argv[@]}" >"$work/out" 2>"$work/log"
  status=$?
  if [ "$status" -eq 2 ] && grep -q "$expected" "$work/log" && [ ! -e "$work/x" ]; then
    pass "refused: $what"
  else
    fail "refused: $what (exit $status)"
  fi
done
if [ "$(cat "$work/taken/notes.txt")" = mine ] && [ "$(ls "$work/taken")" = notes.txt ] &&
  [ "$(cat "$work/afile")" = keep ]; then
  pass "refusals left the files as they were"
else
  fail "a refusal changed the author's files"
fi
exit $failed

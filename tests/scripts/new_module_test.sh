#!/usr/bin/env bash
# An author's first steps, as README's authors' section gives them: `plughost new` for each kind
# of module, the project it wrote configured and built on its own (the framework reached with
# add_subdirectory, and nothing of this project's modules, tools or tests in its build), and the
# module checked at level 10 with --strict. Then the same through the framework's installed
# package (`cmake --install --component authors` into a temporary prefix): the plughost there
# writes a project that finds the package beside it, and one written by another plughost finds
# it on CMAKE_PREFIX_PATH; that project's ci.sh where the package has no Windows half. Then what
# `new` must refuse, with the folder left as it was.
# Usage: new_module_test.sh PATH/TO/plughost FRAMEWORK_SOURCE_DIR FRAMEWORK_BUILD_DIR
set -uo pipefail
plughost=$1
framework=$2
framework_build=$3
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

# The installed package: built with the package alone, never the checkout.
prefix=$work/prefix
if cmake --install "$framework_build" --component authors --prefix "$prefix" >"$work/log" 2>&1; then
  # label|plughost|arguments of new|configure options|checked (the module is the same in both)
  package_cases=(
    "the plughost beside the package|$prefix/plughost|||yes"
    "another plughost, the package on CMAKE_PREFIX_PATH|$plughost|--framework $work/none|-DCMAKE_PREFIX_PATH=$prefix|"
  )
else
  fail "cmake --install --component authors"
  package_cases=()
fi
package_count=0
for entry in "${package_cases[@]}"; do
  IFS='|' read -r what program new_args configure_args checked <<<"$entry"
  project=$work/package-$((++package_count))
  read -r -a new_argv <<<"$new_args"
  read -r -a configure_argv <<<"$configure_args"
  if ! { "$program" new effect Packaged "$project" "${new_argv[@]}" &&
    cmake -S "$project" -B "$project/build" "${configure_argv[@]}" &&
    cmake --build "$project/build" -j2; } >"$work/log" 2>&1; then
    fail "package, $what: the new project does not build"
    continue
  fi
  if grep -qx "PluginFramework_DIR:PATH=$prefix/lib/cmake/PluginFramework" \
    "$project/build/CMakeCache.txt" && ! grep -rqF "$framework/host" "$project/build"; then
    pass "package, $what: built with the installed package"
  else
    fail "package, $what: the build did not use the package alone"
  fi
  [ -n "$checked" ] || continue
  if "$plughost" check "$project/build/Packaged.so" --level 10 --strict >"$work/log" 2>&1; then
    pass "package, $what: passes check --level 10 --strict"
  else
    fail "package, $what: check --level 10 --strict"
  fi
done

# ci.sh of the project beside a package without a Windows half (a plain install of the
# component): the Linux build checked by the package's plughost, then one line saying what the
# Windows build lacks (the framework's Windows half, or the cross compiler on a machine without
# it), and success.
ci_project=$work/package-1
if [ -f "$ci_project/ci.sh" ]; then
  if bash "$ci_project/ci.sh" >"$work/log" 2>&1 &&
    grep -q "^check Packaged: .*(level 10, strict" "$work/log" &&
    [ "$(grep -c '^ci: ' "$work/log")" = 1 ] && grep -q '^ci: no Windows build: ' "$work/log" &&
    [ ! -e "$ci_project/build-windows" ]; then
    pass "ci.sh: checks the Linux module, then names what the Windows build lacks"
  else
    fail "ci.sh without the framework's Windows half"
  fi
fi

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

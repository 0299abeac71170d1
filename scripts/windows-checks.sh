# Sourced by the stages that compare Windows programs under wine with the Linux build (after
# they have re-run themselves under xvfb-run): the wine prefix, the Linux tools they compare
# with, a scratch folder, and the PASS/FAIL tally they close with. Needs $linux_build and
# $windows_build.
source scripts/wine-prefix.sh

linux_plughost=$linux_build/tools/plughost/plughost
picturediff=$linux_build/tools/picturediff/picturediff
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

passed=0
failed=0
pass() {
  echo "PASS $1"
  passed=$((passed + 1))
}
fail() {
  echo "FAIL $1"
  failed=$((failed + 1))
}
check() { # check NAME COMMAND...: passes when the command succeeds
  local name=$1
  shift
  if "$@" >"$work/check.out" 2>&1; then pass "$name"; else
    fail "$name"
    cat "$work/check.out"
  fi
}

# compare_pictures NAME LINUX.png WINDOWS.png: passes when picturediff finds no difference,
# reporting its last line either way.
compare_pictures() {
  local report
  if report=$("$picturediff" "$2" "$3"); then pass "$1: ${report##*$'\n'}"; else
    fail "$1: $report"
  fi
}

# A Windows program takes Windows paths; wine's drive Z: is the Linux root.
windows_path() { local path=$1; echo "Z:${path//\//\\}"; }

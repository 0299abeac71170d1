# Sourced by the plughost perf scripts (video.sh, live.sh) from the repository's top folder,
# with $build set: builds plughost and the module (Release) there, sets `plughost` and `module`
# to them and `out` to a scratch folder removed on exit, and defines `median`, which prints the
# median of the numbers on its standard input, one per line.
source scripts/presets.sh
bash scripts/setup.sh base video test
cmake --preset release -B "$build" >/dev/null
build_preset release "$build" --target plughost VexASCII >/dev/null
plughost=$PWD/$build/tools/plughost/plughost
module=$PWD/$build/VexASCII.so

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

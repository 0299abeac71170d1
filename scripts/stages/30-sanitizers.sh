#!/usr/bin/env bash
# The module, plughost and the whole test suite built with clang under AddressSanitizer (with
# LeakSanitizer) and UndefinedBehaviorSanitizer, every finding fatal, and run through CTest.
# Then plughost's threaded commands under ThreadSanitizer: every `video` and `live` case of its
# tests, against a plughost built with it.
#
# clang rather than gcc: the fuzz stage needs clang's libFuzzer anyway, so both stages share one
# sanitizer runtime, one set of options and one suppressions file; and clang's
# -fsanitize=undefined also checks calls through function pointers against the callee's type
# (-fsanitize=function), which is how a host reaches plugMain and how the module reaches the
# host's log callback. The build and the run are CMakePresets.json's `asan` presets; the top
# CMakeLists.txt links the runtime as one shared library for the programs and the modules they
# load.
set -euo pipefail
cd "$(dirname "$0")/../.."
source scripts/sanitizer-options.sh

cmake --preset asan >/dev/null
cmake --build --preset asan -j"$(nproc)"
ctest --preset asan

# plughost's `video` (reader, GL and writer threads) and `live` (decoder, GL and recorder
# threads) under ThreadSanitizer: the `tsan` presets build plughost and the two test programs
# that drive those commands, and run their cases; any report fails the case that ran it.
# plughost links the runtime statically and loads modules built without it (see the top
# CMakeLists.txt); reports from inside the GL driver are suppressed by tests/sanitizers/tsan.supp.
cmake --preset tsan >/dev/null
cmake --build --preset tsan -j"$(nproc)"
ctest --preset tsan

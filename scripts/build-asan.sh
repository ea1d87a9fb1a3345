#!/usr/bin/env bash
# Builds the given targets into build-asan: clang with AddressSanitizer,
# UndefinedBehaviorSanitizer and libFuzzer's coverage, so that one build serves both
# the sanitizer run of the test suite (scripts/test-sanitizers.sh) and the fuzz
# targets (scripts/fuzz.sh). -O1 as the sanitizers' authors advise: it compiles
# in less than half the time of -O3, and the sanitizers' own cost dominates the run.
# The build type is RelWithDebInfo with its flags set here: JUCE's recommended flags
# add -O3 after ours to every compile of the Release type.
#
#   scripts/build-asan.sh TARGET...
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
if [ ! -f build-asan/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" \
        -DBATTERIX_FUZZ=ON -DBATTERIX_SANITIZERS=address,undefined,fuzzer-no-link
fi
cmake --build build-asan -j "$(nproc)" --target "$@"

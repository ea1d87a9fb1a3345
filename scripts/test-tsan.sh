#!/usr/bin/env bash
# Builds the unit tests with ThreadSanitizer into build-tsan and runs them there:
# the stress run and every test in which the thumbnail cache's reading thread, a
# test's own threads or the message thread meet. Any report fails the run.
# Only unit_tests is built: the plug-in formats are not needed here.
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="$PWD"
if [ ! -f build-tsan/build.ninja ]; then
    # -O1: compiles in about half the time of -O3; ThreadSanitizer's own cost dominates the run.
    # RelWithDebInfo with its flags set here: JUCE adds -O3 after ours to every Release compile.
    cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBATTERIX_SANITIZERS=thread \
        -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG" -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -DNDEBUG"
fi
cmake --build build-tsan -j "$(nproc)" --target unit_tests

export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/sanitizers/tsan.supp"
export BATTERIX_STRESS_SECONDS="${BATTERIX_STRESS_SECONDS:-20}"

ctest --test-dir build-tsan -j "$(nproc)" --output-on-failure -R '^unit\.' "$@"

#!/usr/bin/env bash
# Builds the test programs (and the plug-in formats the host tests load) with
# AddressSanitizer + UndefinedBehaviorSanitizer into build-asan (scripts/build-asan.sh,
# the build the fuzz targets share), and runs the whole suite there. Any report
# fails the run.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/build-asan.sh unit_tests gui_tests host_tests

export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0:strict_string_checks=1:detect_stack_use_after_return=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
export BATTERIX_STRESS_SECONDS="${BATTERIX_STRESS_SECONDS:-15}"

xvfb-run -a -s "-screen 0 2600x1200x24 -noreset" ctest --test-dir build-asan -j "$(nproc)" --output-on-failure "$@"

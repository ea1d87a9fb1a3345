#!/usr/bin/env bash
# Fuzzing with libFuzzer (clang), AddressSanitizer and UndefinedBehaviorSanitizer.
# Builds the fuzz targets into build-fuzz, writes each target's seed corpus (made
# by our own code) and fuzzes.
#
#   scripts/fuzz.sh --ci                every target for BATTERIX_FUZZ_SECONDS (default 45) seconds,
#                                       from its seeds, with a fixed random seed; a finding is
#                                       reported and kept, and fails the run only with
#                                       BATTERIX_FUZZ_STRICT=1 (a short exploration must not
#                                       make a build fail by chance; every finding becomes a
#                                       unit test, which then fails deterministically)
#   scripts/fuzz.sh TARGET [SECONDS]    one target, 4 hours by default; its corpus grows in
#                                       fuzz-corpus/TARGET across runs
#   scripts/fuzz.sh all [SECONDS]       every target in turn, for SECONDS each
#
# Targets: StateFuzz KitFuzz SampleFuzz WaveformFuzz MidiFileFuzz. A crashing input
# is written to fuzz-artifacts/TARGET/; replay it with build-fuzz/bin/TARGET FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(StateFuzz KitFuzz SampleFuzz WaveformFuzz MidiFileFuzz)

mode="${1:-}"
case "$mode" in
    --ci)  targets=("${all_targets[@]}"); seconds="${BATTERIX_FUZZ_SECONDS:-45}"; keep_corpus=0
           seed_option=(-seed=1); strict="${BATTERIX_FUZZ_STRICT:-0}" ;;
    all)   targets=("${all_targets[@]}"); seconds="${2:-14400}"; keep_corpus=1; seed_option=(); strict=1 ;;
    *Fuzz) targets=("$mode"); seconds="${2:-14400}"; keep_corpus=1; seed_option=(); strict=1 ;;
    *)     sed -n '2,19p' "$0"; exit 2 ;;
esac

export CCACHE_BASEDIR="$PWD"
if [ ! -f build-fuzz/build.ninja ]; then
    CC=clang CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=Release \
        -DBATTERIX_BUILD_TESTS=OFF -DBATTERIX_FUZZ=ON -DBATTERIX_SANITIZERS=address,undefined,fuzzer-no-link
fi
cmake --build build-fuzz -j "$(nproc)" --target "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan-fuzz.supp"

failed=0
summary=()
for target in "${targets[@]}"; do
    seeds="build-fuzz/fuzz-seeds/$target"
    rm -rf "$seeds"
    log="build-fuzz/fuzz-$target.log"
    if ! BATTERIX_FUZZ_SEEDS="$PWD/$seeds" "build-fuzz/bin/$target" > "$log" 2>&1 || [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
        summary+=("$target: writing the seeds FAILED (log $log)")
        failed=1
        continue
    fi

    if [ "$keep_corpus" = 1 ]; then
        corpus="fuzz-corpus/$target"
    else
        corpus="build-fuzz/fuzz-corpus-ci/$target"
        rm -rf "$corpus"
    fi
    artifacts="fuzz-artifacts/$target"
    mkdir -p "$corpus" "$artifacts"

    echo "== $target: ${seconds}s from $(ls "$seeds" | wc -l) seeds"
    status=0
    "build-fuzz/bin/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 -max_len=65536 \
        -print_final_stats=1 "${seed_option[@]}" -artifact_prefix="$artifacts/" "$corpus" "$seeds" > "$log" 2>&1 || status=$?

    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
    line="$target: executions ${execs:-?}, $(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || echo 'no stats')"
    if [ "$status" != 0 ]; then
        line="$line FAILED (status $status, log $log)"
        if [ "$strict" = 1 ]; then failed=1; fi
        grep -E 'ERROR|==batterix-fuzz==|runtime error|SUMMARY|Test unit written' "$log" | head -n 20 || true
    fi
    echo "$line"
    summary+=("$line")
done

echo
echo "Fuzzing summary:"
printf '  %s\n' "${summary[@]}"
crashed=$(printf '%s\n' "${summary[@]}" | grep -c FAILED || true)
echo "fuzz: $(( ${#summary[@]} - crashed )) passed, $crashed failed"
exit "$failed"

#!/usr/bin/env bash
# Fuzzing with libFuzzer (clang), AddressSanitizer and UndefinedBehaviorSanitizer.
# Builds the fuzz targets into build-asan (scripts/build-asan.sh, the build the
# sanitizer run of the tests shares), writes each target's seed corpus (made
# by our own code), replays the kept regression inputs and fuzzes.
#
#   scripts/fuzz.sh --ci                every target: first every input kept in
#                                       tests/fuzz/regressions/TARGET/, then fuzzing for
#                                       BATTERIX_FUZZ_SECONDS (default 45) seconds from its
#                                       seeds with a fixed random seed
#   scripts/fuzz.sh TARGET [SECONDS]    one target, 4 hours by default; its corpus grows in
#                                       fuzz-corpus/TARGET across runs
#   scripts/fuzz.sh all [SECONDS]       every target in turn, for SECONDS each
#
# Any crash, hang, leak, memory blow-up or sanitizer report fails the run and prints
# the reproducing input as hex. A crashing input is also written to
# fuzz-artifacts/TARGET/; replay it with build-asan/bin/TARGET FILE, keep it in
# tests/fuzz/regressions/TARGET/ and add a unit test with its bytes.
#
# Targets: StateFuzz KitFuzz SampleFuzz WaveformFuzz MidiFileFuzz.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(StateFuzz KitFuzz SampleFuzz WaveformFuzz MidiFileFuzz)

mode="${1:-}"
case "$mode" in
    --ci)  targets=("${all_targets[@]}"); seconds="${BATTERIX_FUZZ_SECONDS:-45}"; keep_corpus=0; seed_option=(-seed=1) ;;
    all)   targets=("${all_targets[@]}"); seconds="${2:-14400}"; keep_corpus=1; seed_option=() ;;
    *Fuzz) targets=("$mode"); seconds="${2:-14400}"; keep_corpus=1; seed_option=() ;;
    *)     sed -n '2,20p' "$0"; exit 2 ;;
esac

scripts/build-asan.sh "${targets[@]}"

export ASAN_OPTIONS="detect_leaks=1:allocator_may_return_null=0"
export LSAN_OPTIONS="suppressions=$PWD/tests/sanitizers/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1:suppressions=$PWD/tests/sanitizers/ubsan.supp"
# -entropic_feature_frequency_threshold=32: libFuzzer's schedule searched its list of rare
# features for every feature of every input (12 % of the kit target's time, half of the
# sample target's over a large corpus); a smaller list, measured over three seeds: more
# inputs a second for every target, and more features found in most runs.
fuzz_options=(-timeout=30 -rss_limit_mb=4096 -max_len=65536 -entropic_feature_frequency_threshold=32)

# The input a failed run stopped on: the unit libFuzzer wrote, or else the last file it ran.
show_input() {
    local log="$1" input
    input=$(sed -n 's/.*Test unit written to \(.*\)$/\1/p' "$log" | tail -n 1)
    if [ -z "$input" ] || [ ! -f "$input" ]; then
        input=$(sed -n 's/^Running: \(.*\)$/\1/p' "$log" | tail -n 1)
    fi
    if [ -n "$input" ] && [ -f "$input" ]; then
        echo "   reproducing input ($input, $(wc -c < "$input") bytes, hex):"
        od -An -v -tx1 "$input" | tr -d ' \n' | fold -w 128 | sed 's/^/     /'
        echo
    else
        echo "   (no input file found in $log)"
    fi
}

report() {
    local log="$1"
    grep -E 'ERROR|==batterix-fuzz==|runtime error|SUMMARY|Test unit written|^Running:' "$log" | tail -n 20 || true
    show_input "$log"
}

failed=0
summary=()
for target in "${targets[@]}"; do
    start=$SECONDS
    seeds="build-asan/fuzz-seeds/$target"
    rm -rf "$seeds"
    log="build-asan/fuzz-$target.log"
    if ! BATTERIX_FUZZ_SEEDS="$PWD/$seeds" "build-asan/bin/$target" > "$log" 2>&1 || [ -z "$(ls -A "$seeds" 2>/dev/null)" ]; then
        summary+=("$target: writing the seeds FAILED (log $log)")
        failed=1
        continue
    fi

    artifacts="fuzz-artifacts/$target"
    mkdir -p "$artifacts"

    # Every input that once found a fault, each run once.
    regressions=()
    if [ -d "tests/fuzz/regressions/$target" ]; then
        mapfile -t regressions < <(find "tests/fuzz/regressions/$target" -type f | sort)
    fi
    if [ "${#regressions[@]}" -gt 0 ]; then
        replay_log="build-asan/fuzz-$target-replay.log"
        echo "== $target: replaying ${#regressions[@]} kept inputs"
        if ! "build-asan/bin/$target" "${fuzz_options[@]}" -artifact_prefix="$artifacts/" "${regressions[@]}" > "$replay_log" 2>&1; then
            report "$replay_log"
            summary+=("$target: a kept regression input FAILED (log $replay_log)")
            failed=1
            continue
        fi
    fi

    if [ "$keep_corpus" = 1 ]; then
        corpus="fuzz-corpus/$target"
    else
        corpus="build-asan/fuzz-corpus-ci/$target"
        rm -rf "$corpus"
    fi
    mkdir -p "$corpus"

    echo "== $target: ${seconds}s from $(ls "$seeds" | wc -l) seeds"
    status=0
    "build-asan/bin/$target" -max_total_time="$seconds" "${fuzz_options[@]}" -print_final_stats=1 "${seed_option[@]}" \
        -artifact_prefix="$artifacts/" "$corpus" "$seeds" > "$log" 2>&1 || status=$?

    last=$(grep -E '^#[0-9]+' "$log" | tail -n 1 || true)
    execs=$(grep -E '^stat::number_of_executed_units' "$log" | awk '{print $2}' || true)
    rate=$(grep -E '^stat::average_exec_per_sec' "$log" | awk '{print $2}' || true)
    line="$target: executions ${execs:-?} (${rate:-?}/s), $(echo "$last" | grep -oE 'cov: [0-9]+ ft: [0-9]+ corp: [0-9]+/[0-9a-zA-Z]+' || echo 'no stats'), $((SECONDS - start)) s"
    if [ "$status" != 0 ]; then
        line="$line FAILED (status $status, log $log)"
        failed=1
        report "$log"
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

#!/usr/bin/env bash
# Runs the three libFuzzer targets side by side for a bounded time each (first argument, seconds; 60 by default), and the
# state target a second time on large inputs.
# Needs a build made with KORVANEL_FUZZERS=ON (second argument, the build directory; build-fuzz by default).
# Each target grows a working corpus in the build directory, starting from the seeds in fuzz/corpus; an input that breaks a
# target is written to <build>/fuzz-findings and the script fails. Replay one with: <build>/fuzz/Korvanel<Target>Fuzzer <file>
set -uo pipefail
cd "$(dirname "$0")/.."

seconds="${1:-60}"
build="${2:-build-fuzz}"
findings="$build/fuzz-findings"
mkdir -p "$findings"

export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

targets=(PatchDumpReply:patch-dump-reply StateBlock:state-block HostMidi:host-midi)
pids=()

for entry in "${targets[@]}"; do
    name="${entry%%:*}"
    inputs="${entry##*:}"
    corpus="$build/fuzz-corpus/$inputs"
    mkdir -p "$corpus"
    dictionary=()
    [ -f "fuzz/$inputs.dict" ] && dictionary=(-dict="fuzz/$inputs.dict")

    "$build/fuzz/Korvanel${name}Fuzzer" "${dictionary[@]}" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=4096 \
        -print_final_stats=1 -artifact_prefix="$findings/$inputs-" \
        "$corpus" "fuzz/corpus/$inputs" "fuzz/regressions/$inputs" > "$build/fuzz-$inputs.log" 2>&1 &
    pids+=($!)
done

# The state target again, with inputs as large as a state may be, grown from seeds shaped near its limits: a path whose
# time grows faster than its input trips the short timeout there.
large_seeds="$build/fuzz-seeds/state-block-large"
python3 fuzz/make_seed_corpora.py --large "$large_seeds"
mkdir -p "$build/fuzz-corpus/state-block-large"
"$build/fuzz/KorvanelStateBlockFuzzer" -dict=fuzz/state-block.dict -max_total_time="$seconds" -timeout=5 -rss_limit_mb=4096 \
    -max_len=70000 -len_control=0 -print_final_stats=1 -artifact_prefix="$findings/state-block-large-" \
    "$build/fuzz-corpus/state-block-large" "$large_seeds" > "$build/fuzz-state-block-large.log" 2>&1 &
targets+=(StateBlock:state-block-large)
pids+=($!)

failed=0

for i in "${!targets[@]}"; do
    inputs="${targets[$i]##*:}"

    if wait "${pids[$i]}"; then
        echo "fuzz $inputs: $(grep -m1 -E '^Done [0-9]+ runs' "$build/fuzz-$inputs.log" || echo 'done')"
    else
        failed=1
        echo "fuzz $inputs: FOUND A FAULT; the input is in $findings"
        tail -n 60 "$build/fuzz-$inputs.log"
    fi
done

exit "$failed"

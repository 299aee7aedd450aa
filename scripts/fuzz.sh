#!/usr/bin/env bash
# Builds the libFuzzer programs of fuzz/ with clang (AddressSanitizer, UndefinedBehaviorSanitizer) into
# build-fuzz/ (or $QUORVEX_FUZZ_BUILD_DIR) and runs every fuzz target, or the ones named, for N seconds each,
# at most J at a time, starting from its seeds (fuzz/corpus/<target>) and saved crashers (fuzz/crashers/<target>).
# Prints per target: executions, coverage (edges and features), corpus size and new crashing inputs; those are
# saved under build-fuzz/artifacts/<target>/ and the run's log under build-fuzz/logs/<target>.log.
# Usage: scripts/fuzz.sh [seconds=60] [parallel=3] [target...]
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
parallel=${2:-3}
shift $(($# < 2 ? $# : 2))
build=${QUORVEX_FUZZ_BUILD_DIR:-$top/build-fuzz}
all=(filter sql_text registry editor highlighter bmp gif mail edit_buttons check_list form_placement unmangle debug_info rtf_template grant_statement markup text_excerpt list_box)
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")

"$top/scripts/setup.sh"
CC=clang CXX=clang++ cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEX_FUZZ=ON \
    -DQUORVEX_TESTS=OFF -DQUORVEX_BENCH=OFF >/dev/null
mkdir -p "$build/logs"
if ! cmake --build "$build" -j "${QUORVEX_BUILD_JOBS:-$(nproc)}" --target fuzz_all >"$build/logs/build.log" 2>&1; then
    cat "$build/logs/build.log" >&2
    exit 2
fi

run_one() {
    local t=$1
    local corpus=$build/corpus/$t art=$build/artifacts/$t log=$build/logs/$t.log
    mkdir -p "$corpus" "$art" "$build/logs"
    local dirs=("$corpus" "$top/fuzz/corpus/$t")
    [ -d "$top/fuzz/crashers/$t" ] && dirs+=("$top/fuzz/crashers/$t")
    ls "$art" > "$build/logs/$t.before"
    ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
    LSAN_OPTIONS=suppressions=$top/tests/common/lsan_system.supp:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    QT_QPA_PLATFORM=offscreen \
    "$build/fuzz/fuzz_$t" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=4096 \
        -print_final_stats=1 -artifact_prefix="$art/" "${dirs[@]}" >"$log" 2>&1 || true
}

running=0
for t in "${targets[@]}"; do
    [ -x "$build/fuzz/fuzz_$t" ] || { echo "no fuzz target $t" >&2; exit 2; }
    run_one "$t" &
    running=$((running + 1))
    if [ "$running" -ge "$parallel" ]; then
        wait -n || true
        running=$((running - 1))
    fi
done
wait

printf '%-12s %12s %8s %8s %8s %s\n' target executions edges features corpus "new crashes"
failed=0
for t in "${targets[@]}"; do
    log=$build/logs/$t.log
    execs=$(grep -o 'stat::number_of_executed_units: [0-9]*' "$log" | grep -o '[0-9]*$' || echo 0)
    last=$(grep -E '^#[0-9]+' "$log" | tail -1)
    cov=$(echo "$last" | grep -o 'cov: [0-9]*' | grep -o '[0-9]*' || echo 0)
    ft=$(echo "$last" | grep -o 'ft: [0-9]*' | grep -o '[0-9]*' || echo 0)
    corp=$(echo "$last" | grep -o 'corp: [0-9]*' | grep -o '[0-9]*' || echo 0)
    new=$(comm -13 <(sort "$build/logs/$t.before") <(ls "$build/artifacts/$t" | sort) | wc -l)
    [ "$new" -eq 0 ] || failed=1
    printf '%-12s %12s %8s %8s %8s %s\n' "$t" "${execs:-0}" "${cov:-0}" "${ft:-0}" "${corp:-0}" "$new"
done
exit $failed

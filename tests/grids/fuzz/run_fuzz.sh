#!/usr/bin/env bash
# Builds the GIF decoder fuzzer with clang (libFuzzer, AddressSanitizer, UBSan) and runs it for a bounded time.
# Usage: run_fuzz.sh [seconds=300] [build folder]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
seconds=${1:-300}
build=${2:-$here/../../../build-fuzz-gif}
CC=clang CXX=clang++ cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j "$(nproc)"
corpus=$build/corpus
python3 "$here/make_seeds.py" "$corpus"
mkdir -p "$build/artifacts"
ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 \
"$build/gif_decoder_fuzzer" -max_total_time="$seconds" -timeout=20 -rss_limit_mb=2048 -max_len=65536 \
    -artifact_prefix="$build/artifacts/" -print_final_stats=1 "$corpus"

#!/usr/bin/env bash
# Builds the benchmarks in Release and runs them: each figure is the median of five repetitions, printed and written to
# build-bench/benchmarks.json. Extra arguments go to Google Benchmark (for example --benchmark_filter=ProcessBlock).
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

cmake --preset benchmarks
cmake --build --preset benchmarks --parallel "$(nproc)"

build-bench/bench/KorvanelBenchmarks --benchmark_repetitions=5 --benchmark_report_aggregates_only=true \
    --benchmark_out=build-bench/benchmarks.json --benchmark_out_format=json "$@"

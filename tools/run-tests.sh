#!/usr/bin/env bash
# Builds and runs every test: the normal build, then the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs="$(nproc)"

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DKORVANEL_WARNINGS_AS_ERRORS=ON
cmake --build build-tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"

cmake -S . -B build-sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANEL_SANITIZE=ON
cmake --build build-sanitizers --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer-suppressions/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-sanitizers --output-on-failure --parallel "$jobs"

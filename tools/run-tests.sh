#!/usr/bin/env bash
# Builds and runs every test: the normal build; the Windows build with its tests under Wine; the same suite built with
# AddressSanitizer and UndefinedBehaviorSanitizer; the all-threads soak test built with ThreadSanitizer; each fuzz target for
# about a minute.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs="$(nproc)"

cmake -S . -B build-tests -DCMAKE_BUILD_TYPE=Release -DKORVANEL_WARNINGS_AS_ERRORS=ON -DKORVANEL_BENCHMARKS=ON
cmake --build build-tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"

# The Windows deliverables and their tests, cross-built with MinGW-w64 and run under Wine.
bash tools/build-windows.sh
bash tests/windows/run-under-wine.sh build-windows --parallel "$jobs"

cmake -S . -B build-sanitizers -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANEL_SANITIZE=ON
cmake --build build-sanitizers --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer-suppressions/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-sanitizers --output-on-failure --parallel "$jobs"

# Only the soak test is built here: every thread the engine meets in a host, at once, for 10 seconds.
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANEL_TSAN=ON
cmake --build build-tsan --parallel "$jobs" --target KorvanelSoakTests
KORVANEL_SOAK_SECONDS=10 TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure --label-regex soak

# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer: the three targets side by side, 60 seconds each.
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVANEL_BUILD_TESTS=OFF \
    -DKORVANEL_FUZZERS=ON -DKORVANEL_WARNINGS_AS_ERRORS=ON
cmake --build build-fuzz --parallel "$jobs" \
    --target KorvanelPatchDumpReplyFuzzer KorvanelStateBlockFuzzer KorvanelHostMidiFuzzer
bash fuzz/run-fuzzers.sh 60 build-fuzz

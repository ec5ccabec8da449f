#!/usr/bin/env bash
# Builds and runs every test: the normal build; the same suite built against JUCE 8.0.8; the Windows build with its tests
# under Wine; the same suite built with AddressSanitizer and UndefinedBehaviorSanitizer; the all-threads soak test built with
# ThreadSanitizer; each fuzz target for about a minute. Each build is configured and built through its preset in
# CMakePresets.json.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true
jobs="$(nproc)"
# JUCE builds its juceaide helper while configuring, in a CMake run of its own that sees only the environment: through ccache
# and in parallel, as the builds themselves.
export CMAKE_C_COMPILER_LAUNCHER=ccache CMAKE_CXX_COMPILER_LAUNCHER=ccache CMAKE_BUILD_PARALLEL_LEVEL="$jobs"

cmake --preset tests
cmake --build --preset tests --parallel "$jobs"
ctest --test-dir build-tests --output-on-failure --parallel "$jobs"

# The Linux deliverables and suite against JUCE 8.0.8, unpacked from the archive in third_party/ after checking its checksum.
(cd third_party && sha256sum --check --quiet JUCE-8.0.8.tar.xz.sha256)
rm -rf build-juce8/JUCE-8.0.8
mkdir -p build-juce8/JUCE-8.0.8
tar -xJf third_party/JUCE-8.0.8.tar.xz -C build-juce8/JUCE-8.0.8
cmake --preset juce8
cmake --build --preset juce8 --parallel "$jobs"
ctest --test-dir build-juce8 --output-on-failure --parallel "$jobs"

# The Windows deliverables and their tests, cross-built with MinGW-w64 and run under Wine.
bash tools/build-windows.sh
bash tests/windows/run-under-wine.sh build-windows --parallel "$jobs"

cmake --preset sanitizers
cmake --build --preset sanitizers --parallel "$jobs"
ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" \
LSAN_OPTIONS="suppressions=$PWD/tests/sanitizer-suppressions/lsan.supp:print_suppressions=0" \
UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1" \
    ctest --test-dir build-sanitizers --output-on-failure --parallel "$jobs"

# Only the soak test is built here: every thread the engine meets in a host, at once, for 10 seconds.
cmake --preset tsan
cmake --build --preset tsan --parallel "$jobs"
KORVANEL_SOAK_SECONDS=10 TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1" \
    ctest --test-dir build-tsan --output-on-failure --label-regex soak

# libFuzzer under AddressSanitizer and UndefinedBehaviorSanitizer: the three targets side by side, 60 seconds each.
cmake --preset fuzz
cmake --build --preset fuzz --parallel "$jobs"
bash fuzz/run-fuzzers.sh 60 build-fuzz

#!/usr/bin/env bash
# Cross-builds the Windows deliverables and their tests with MinGW-w64: build-windows/Korvanel_artefacts/Release/ then holds
# Standalone/Korvanel.exe and VST3/Korvanel.vst3. Extra arguments go to the configure step.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

cmake --preset windows "$@"
cmake --build --preset windows --parallel "$(nproc)"
echo "Windows deliverables: $PWD/build-windows/Korvanel_artefacts/Release/{Standalone/Korvanel.exe,VST3/Korvanel.vst3}"

#!/usr/bin/env bash
# Builds both deliverables, installs Korvanel.vst3 where Linux hosts look for VST3 plug-ins, starts the standalone program.
set -euo pipefail
cd "$(dirname "$0")/.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

cmake --preset release
cmake --build --preset release --parallel "$(nproc)"

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Korvanel.vst3"
cp -r build/Korvanel_artefacts/Release/VST3/Korvanel.vst3 "$HOME/.vst3/"
echo "Installed $HOME/.vst3/Korvanel.vst3"

exec build/Korvanel_artefacts/Release/Standalone/Korvanel

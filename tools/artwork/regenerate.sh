#!/usr/bin/env bash
# Builds the artwork generator and redraws the four pictures in resources/; a preview of the panel as the editor shows it
# at its initial width goes to build-tools/panel-preview.png.
set -euo pipefail
cd "$(dirname "$0")/../.."

bash tools/install-dependencies.sh
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true

cmake --preset artwork
cmake --build --preset artwork --parallel "$(nproc)"
build-tools/tools/GenerateArtwork_artefacts/Release/GenerateArtwork resources --preview build-tools/panel-preview.png

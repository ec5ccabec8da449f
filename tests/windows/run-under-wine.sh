#!/usr/bin/env bash
# Runs the cross-built Windows tests (ctest in the given build folder) under Wine, on a virtual display of their own and in
# a Wine prefix made fresh for this run and removed afterwards.
set -euo pipefail
build_dir="$(realpath "$1")"
shift

if [ -z "${KORVANEL_WINE_DISPLAY_READY:-}" ]; then
    export KORVANEL_WINE_DISPLAY_READY=1
    exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$build_dir" "$@"
fi

wineserver=$(command -v wineserver || echo /usr/lib/wine/wineserver)
prefix=$(mktemp -d)
export WINEPREFIX="$prefix/wine" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    "$wineserver" -k 2>/dev/null || true
    rm -rf "$prefix"
}
trap cleanup EXIT

# A new prefix takes a while to set up on its first start: wait until Wine has finished with it.
wine wineboot --init >/dev/null 2>&1
"$wineserver" -w

ctest --test-dir "$build_dir" --output-on-failure "$@"

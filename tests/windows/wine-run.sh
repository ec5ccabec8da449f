#!/usr/bin/env bash
# Runs a Windows program under Wine for ctest. The program's output goes through a file: Wine's helper processes that the
# program starts inherit its output and outlive it, and ctest would wait for them to close a pipe.
set -uo pipefail
output=$(mktemp)
wine "$@" </dev/null >"$output" 2>&1
status=$?
cat "$output"
rm -f "$output"
exit "$status"

#!/usr/bin/env bash
# Starts the Windows standalone program under Wine, waits for its window, saves a screenshot, then sends its window a close
# request (WM_CLOSE, as the window's close button does) and expects a clean exit. Needs DISPLAY and WINEPREFIX set up by the
# caller.
set -euo pipefail
program="$1"
close_window="$2"
artifacts="$3"
mkdir -p "$artifacts"

wine "$program" >"$artifacts/standalone-wine.log" 2>&1 &
pid=$!

window=""
for _ in $(seq 1 300); do
    window=$(xdotool search --name '^Korvanel$' 2>/dev/null | head -n 1 || true)
    [ -n "$window" ] && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if [ -z "$window" ]; then
    echo "no window titled Korvanel appeared"
    cat "$artifacts/standalone-wine.log"
    kill -9 "$pid" 2>/dev/null || true
    exit 1
fi
sleep 1
import -window root "$artifacts/standalone-wine.png" 2>/dev/null || true

if ! wine "$close_window" Korvanel >>"$artifacts/standalone-wine.log" 2>&1; then
    echo "could not send the window a close request"
    kill -9 "$pid" 2>/dev/null || true
    exit 1
fi
for _ in $(seq 1 150); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
done
if kill -0 "$pid" 2>/dev/null; then
    echo "the program did not quit on a close request"
    kill -9 "$pid" 2>/dev/null || true
    exit 1
fi
status=0
wait "$pid" || status=$?
echo "window $window found; exit status $status"
exit "$status"

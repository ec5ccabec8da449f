#!/usr/bin/env bash
# Starts the standalone program under a virtual display, waits for its window, saves a screenshot,
# then asks it to quit (SIGINT, which JUCE turns into a quit request) and expects a clean exit.
set -euo pipefail
program="$1"
artifacts="$2"
mkdir -p "$artifacts"

# The X libraries that JUCE loads at run time keep caches until exit, which LeakSanitizer cannot attribute once they are unloaded.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

run() {
    local home
    home=$(mktemp -d)
    HOME="$home" "$program" &
    local pid=$!
    local window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --name '^Korvanel$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.2
    done
    if [ -z "$window" ]; then
        echo "no window titled Korvanel appeared"
        kill -9 "$pid" || true
        exit 1
    fi
    sleep 1
    import -window root "$artifacts/standalone.png" 2>/dev/null || true
    kill -INT "$pid"
    local status=0
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "the program did not quit when asked"
        kill -9 "$pid" || true
        exit 1
    fi
    wait "$pid" || status=$?
    rm -rf "$home"
    echo "window $window found; exit status $status"
    exit "$status"
}

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi
run

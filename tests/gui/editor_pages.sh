#!/usr/bin/env bash
# Starts the standalone program under a virtual display at the editor's initial size and saves a screenshot of each
# page, switching pages by clicking the header's PANEL and ALL CC buttons where the editor puts them, and of the box that
# CREDITS opens.
set -euo pipefail
program="$1"
artifacts="$2"
mkdir -p "$artifacts"

# The X libraries that JUCE loads at run time keep caches until exit, which LeakSanitizer cannot attribute once they are unloaded.
export ASAN_OPTIONS="${ASAN_OPTIONS:-}:detect_leaks=0"

header_colour='srgb(37,43,44)'          # the header bar
all_controls_colour='srgb(21,25,26)'    # the all-controls page's background

# Where the editor sits in the window: the bounding box of the header bar's colour, as "x y width height".
header_box() {
    import -window "$1" -depth 8 txt:- | awk -F'[,:]' -v colour="$header_colour" '
        index($0, colour) { x = $1 + 0; y = $2 + 0
                            if (n++ == 0 || x < minX) minX = x; if (n == 1 || y < minY) minY = y
                            if (x > maxX) maxX = x; if (y > maxY) maxY = y }
        END { if (n) print minX, minY, maxX - minX + 1, maxY - minY + 1 }'
}

pixel_at() {
    import -window "$1" -depth 8 -crop "1x1+$2+$3" txt:- | tail -n 1
}

click_at() {
    xdotool mousemove --window "$1" "$2" "$3" click 1
    sleep 0.7
}

fail() {
    echo "$1"
    kill -9 "$pid" 2>/dev/null || true
    exit 1
}

run() {
    local home window box
    home=$(mktemp -d)
    HOME="$home" "$program" &
    pid=$!

    window=""
    for _ in $(seq 1 100); do
        window=$(xdotool search --name '^Korvanel$' 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        sleep 0.2
    done
    [ -n "$window" ] || fail "no window titled Korvanel appeared"
    sleep 1.5

    box=$(header_box "$window")
    [ -n "$box" ] || fail "no header bar found in the window"
    read -r x y width height <<< "$box"
    [ "$width" -eq 1450 ] && [ "$height" -eq 50 ] || fail "header bar is $width x $height, expected 1450 x 50"

    local editor="1450x545+$x+$y"
    local probe_x=$((x + 1400)) probe_y=$((y + 300))   # right of the all-controls grid, below the header

    import -window "$window" -crop "$editor" +repage "$artifacts/faceplate-page.png"
    pixel_at "$window" "$probe_x" "$probe_y" | grep -qv "$all_controls_colour" || fail "the faceplate page is not showing first"

    click_at "$window" $((x + 1045 + 35)) $((y + 8 + 15))   # ALL CC
    import -window "$window" -crop "$editor" +repage "$artifacts/all-controls-page.png"
    pixel_at "$window" "$probe_x" "$probe_y" | grep -q "$all_controls_colour" || fail "ALL CC did not show the all-controls page"

    click_at "$window" $((x + 970 + 35)) $((y + 8 + 15))    # PANEL
    import -window "$window" -crop "$editor" +repage "$artifacts/faceplate-page-again.png"
    pixel_at "$window" "$probe_x" "$probe_y" | grep -qv "$all_controls_colour" || fail "PANEL did not show the faceplate page again"

    # The keypad's keys are nearly transparent over the printed ones and still take clicks: key 5 selects A-05.
    local display="124x56+$((x + 72))+$((y + 139))"
    local before after
    before=$(import -window "$window" -depth 8 -crop "$display" txt:- | tail -n +2)
    click_at "$window" $((x + 116 + 19)) $((y + 239 + 19))
    after=$(import -window "$window" -depth 8 -crop "$display" txt:- | tail -n +2)
    import -window "$window" -crop "$editor" +repage "$artifacts/faceplate-page-after-key-5.png"
    [ "$before" != "$after" ] || fail "clicking keypad key 5 did not change the preset display"

    # CREDITS opens the credits box: a second window with the program's name; Escape closes it without opening the website.
    click_at "$window" $((x + 1217 + 41)) $((y + 8 + 15))
    local box=""
    for _ in $(seq 1 25); do
        box=$(xdotool search --name '^Korvanel$' 2>/dev/null | grep -vx "$window" | head -n 1 || true)
        [ -n "$box" ] && break
        sleep 0.2
    done
    [ -n "$box" ] || fail "CREDITS did not open the credits box"
    import -window "$box" +repage "$artifacts/credits-box.png"
    xdotool key --window "$box" Escape
    sleep 0.7
    xdotool search --name '^Korvanel$' 2>/dev/null | grep -qx "$box" && fail "Escape did not close the credits box"

    kill -INT "$pid"
    for _ in $(seq 1 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.2
    done
    kill -0 "$pid" 2>/dev/null && fail "the program did not quit when asked"

    local status=0
    wait "$pid" || status=$?
    rm -rf "$home"
    echo "editor at $x,$y in window $window; screenshots in $artifacts; exit status $status"
    exit "$status"
}

if [ -z "${DISPLAY:-}" ]; then
    exec xvfb-run -a -s "-screen 0 1600x900x24" "$0" "$@"
fi
run

#!/usr/bin/env bash
# Runs the standalone app in a virtual X server, drives its editor with real pointer
# events (a pad, its menu's MIDI Note box and note learn, the main menu, its "Size"
# sub-menu, the product logo) and keeps
# screenshots at 100 %, 60 % and 200 % in build/artefacts/editor/. The app runs with
# a home folder of its own, so the user's settings are never touched.
#   scripts/editor-screenshots.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir="${1:-build}"
app="$build_dir/BatterixLite_artefacts/Release/Standalone/Batterix lite"
out="$build_dir/artefacts/editor"

if [ -z "${BATTERIX_IN_XVFB:-}" ]; then
    [ -x "$app" ] || { echo "build the standalone first: ninja -C $build_dir BatterixLite_Standalone" >&2; exit 2; }
    exec xvfb-run -a -s "-screen 0 2600x1200x24 -noreset" env BATTERIX_IN_XVFB=1 "$0" "$@"
fi

mkdir -p "$out"
home="$(mktemp -d /tmp/batterix-screenshots-home.XXXXXX)"
app_pid=""
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then kill "$app_pid"; fi
    rm -rf "$home"
}
trap cleanup EXIT

HOME="$home" "$app" > "$out/standalone.log" 2>&1 &
app_pid=$!

window="$(timeout 20 xdotool search --sync --name "^Batterix lite$" | head -1)"
xdotool windowmove "$window" 0 0
sleep 1.5

failures=0
check() { # description, command...
    local what="$1"; shift
    if "$@"; then echo "ok: $what"; else echo "FAILED: $what"; failures=$((failures + 1)); fi
}

percent=100
# The editor fills the window below its title bar.
geometry() {
    eval "$(xdotool getwindowgeometry --shell "$window")"
    edW=$((1200 * percent / 100)); edH=$((500 * percent / 100))
    border=$(((WIDTH - edW) / 2))
    edX=$((X + border)); edY=$((Y + HEIGHT - edH - border))
}

# Pointer to a point of the editor given in its 100 % coordinates.
point() { geometry; echo $((edX + $1 * percent / 100)) $((edY + $2 * percent / 100)); }
move() { xdotool mousemove $(point "$1" "$2"); sleep "${3:-0.15}"; }
click() { move "$1" "$2"; xdotool click 1; sleep "${3:-0.6}"; }

shoot() {
    geometry
    import -window root "$out/root.png"
    convert "$out/root.png" -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$out/$1.png"
    rm -f "$out/root.png"
    echo "screenshot: $out/$1.png (${WIDTH}x${HEIGHT})"
}

colourAt() { # editor point in 100 % coordinates -> colour in the window
    geometry
    convert "$out/$1.png" -format "%[hex:p{$((edX - X + $2 * percent / 100)),$((edY - Y + $3 * percent / 100))}]" info:
}

# Waits up to 5 s for the window to take the width of an editor at the percentage.
waitForWidth() {
    local wanted=$(($1 * 12 + 2))
    for _ in $(seq 50); do
        [ "$(xdotool getwindowgeometry --shell "$window" | grep WIDTH)" = "WIDTH=$wanted" ] && return 0
        sleep 0.1
    done
    return 1
}


shoot editor-100
check "opens at 1200 x 500" waitForWidth 100

click 183 330                      # pad 6
shoot editor-100-pad6
check "pad 6 is the active pad" [ "$(colourAt editor-100-pad6 183 300)" = "4371B6" ]

# The pad menu opens at the pointer; its note items, the box beside the pad (panel grey
# over pad 2) and a learn (the pad's ring yellow) given up with Escape.
move 183 330; xdotool click 3; sleep 0.8
shoot editor-100-pad-menu
click 240 458                      # "MIDI Note..."
shoot editor-100-midi-note-box
check "the MIDI Note box opens below pad 6" [ "$(colourAt editor-100-midi-note-box 224 441)" = "2D2D2D" ]
xdotool key Escape; sleep 0.5
move 183 330; xdotool click 3; sleep 0.8
click 240 478                      # "Learn MIDI Note"
move 700 250
shoot editor-100-pad6-learning
check "pad 6 waits for its note" [ "$(colourAt editor-100-pad6-learning 182 277)" = "FFFF64" ]
xdotool key Escape; sleep 0.5
shoot editor-100-pad6-learn-cancelled
check "Escape gives the learn up" [ "$(colourAt editor-100-pad6-learn-cancelled 182 277)" != "FFFF64" ]

click 866 22                       # main-menu button
move 880 143 0.3                   # "Size"
move 1060 143; move 1110 143 0.5   # across to its sub-menu, "60%"
shoot editor-100-menu
move 1112 145 0.3
xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
check "60 % makes the editor 720 x 300" waitForWidth 60
sleep 0.5

percent=60
shoot editor-60

click 866 22                       # the menu button again, now at 60 %
move 883 152 0.3                   # "Size"
move 860 152; move 800 152 0.5     # its sub-menu opens to the left here
move 800 292 0.3                   # "200%", the last of eight
shoot editor-60-menu
move 802 290 0.3
xdotool mousedown 1; sleep 0.1; xdotool mouseup 1
check "200 % makes the editor 2400 x 1000" waitForWidth 200
sleep 0.5

percent=200
shoot editor-200

click 182 22                       # product logo: preferences over the page
shoot editor-200-preferences
# The page's 0x1D1D1D under black at 90 % opacity.
darkened="$(colourAt editor-200-preferences 700 300)"
check "the preferences panel darkens the page ($darkened)" [ "$darkened" = "020202" -o "$darkened" = "030303" ]

# Close through the window's own close button so the app saves and quits.
geometry
xdotool mousemove $((X + WIDTH - 17)) $((Y + 14)) click 1
for _ in $(seq 50); do kill -0 "$app_pid" 2>/dev/null || break; sleep 0.1; done
check "the app quit by its close button" bash -c "! kill -0 $app_pid 2>/dev/null"
check "its settings went to the temporary home" test -f "$home/.config/Batterix lite.settings"

echo "$failures failed"
[ "$failures" -eq 0 ]

#!/bin/bash
# Tries the CLAP in Debian's Qtractor under Xvfb, as a user would: a new audio track, the plug-in
# chosen from Qtractor's CLAP list in the track's Plugins tab, its editor (Qtractor opens it on
# insertion), the Reverb knob dragged in the editor, the session saved; then the saved session
# must hold the plug-in on the track and the dragged value as Qtractor's own parameter value.
#
# Usage: tests/qtractor/clap-check.sh [--out DIR] [BUILD_DIR]
#
#   BUILD_DIR  the build folder (default: build); its Tarnhollow_artefacts/Release/CLAP holds the module
#   --out DIR  keep the screenshots and the session there (default: a scratch folder, removed)
#
# Needs qtractor, jackd2, xvfb, xdotool, imagemagick and gcc. No window manager runs, so every
# window sits where Qtractor puts it and the clicks below land on fixed places of Qtractor 0.9.31's
# windows at 1024 x 768 (Debian 12). Qtractor will not start its audio engine without the ALSA
# sequencer, which containers lack: no_sequencer.c stands in for it. Qtractor's JACK client did not
# stay connected to the dummy JACK server in such a container, so whether it plays is not judged
# here. Exits 0 when every step held, 1 on a fault, 2 on a set-up error.

set -u -o pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"

out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --out) out="$2"; shift 2 ;;
        -h|--help) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done
build="${1:-$repo/build}"
clap="$build/Tarnhollow_artefacts/Release/CLAP/Tarnhollow.clap"

for tool in qtractor jackd Xvfb xdotool import gcc; do
    command -v "$tool" > /dev/null || { echo "clap-check.sh: $tool is not installed" >&2; exit 2; }
done
[ -f "$clap" ] || { echo "clap-check.sh: no $clap (build Tarnhollow_CLAP)" >&2; exit 2; }

scratch=$(mktemp -d)
[ -n "$out" ] || out="$scratch/out"
mkdir -p "$out" "$scratch/home/.clap"
cp "$clap" "$scratch/home/.clap/"
gcc -shared -fPIC -O1 -o "$scratch/no_sequencer.so" "$here/no_sequencer.c" \
    || { echo "clap-check.sh: could not build no_sequencer.so" >&2; exit 2; }

display=":$((90 + RANDOM % 200))"
server="clapcheck$$"
pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill "$pid" 2> /dev/null; done
    sleep 1
    for pid in "${pids[@]}"; do kill -9 "$pid" 2> /dev/null; done
    rm -rf "$scratch"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; import -display "$display" -window root "$out/failed.png" 2> /dev/null; exit 1; }
export DISPLAY=$display HOME=$scratch/home JACK_DEFAULT_SERVER=$server

Xvfb "$display" -screen 0 1600x1200x24 > "$out/xvfb.log" 2>&1 & pids+=($!)
sleep 1
jackd -r -n "$server" -d dummy -r 48000 -p 1024 > "$out/jackd.log" 2>&1 & pids+=($!)
sleep 2
# From the scratch folder, where Qtractor proposes to save the session.
(cd "$scratch" && exec env LD_PRELOAD="$scratch/no_sequencer.so" qtractor) > "$out/qtractor.log" 2>&1 & pids+=($!)

# xdotool's own name search misses titles with Qtractor's em dash: the names are matched here.
window() {
    local w
    for w in $(xdotool search --onlyvisible --name . 2> /dev/null); do
        [[ $(xdotool getwindowname "$w") == *"$1"* ]] && { echo "$w"; return 0; }
    done
    return 1
}
wait_for() {
    local name=$1 seconds=${2:-20} w
    for _ in $(seq $((seconds * 4))); do
        w=$(window "$name")
        [ -n "$w" ] && { echo "$w"; return 0; }
        sleep 0.25
    done
    return 1
}
# Places are given for the main window at (0, 20), where Qtractor put it in the run they were read
# from; they follow the window to wherever it is.
ox=0 oy=0
click() { xdotool mousemove $(($1 + ox)) $(($2 - 20 + oy)) click 1; sleep "${3:-1}"; }
move() { xdotool mousemove $(($1 + ox)) $(($2 - 20 + oy)); }
shot() { import -window root "$out/$1.png"; }

main=$(wait_for "Untitled1" 30) || fail "Qtractor's window did not open"
sleep 3
eval "$(xdotool getwindowgeometry --shell "$main" | sed -n 's/^X=/ox=/p; s/^Y=/oy=/p')"
shot started

# Track > Add Track..., an audio track, its Plugins tab, Add...: the plug-in dialog.
click 98 34
click 141 49 2
wait_for "Track — Qtractor" > /dev/null || fail "the Add Track dialog did not open"
click 317 378 0.5
click 378 247
click 673 282 3
# The type filter: CLAP. Qtractor scans ~/.clap and lists what it finds.
click 747 258
click 733 325 6
shot clap-list
# The first (only) CLAP plug-in, then OK: Qtractor inserts it and opens its editor.
click 331 299 0.5
click 663 480 4
editor=$(wait_for "Tarnhollow - Track 1" 20) || fail "Qtractor did not open the plug-in's editor (or did not find the plug-in)"
shot editor-open

# The Reverb knob dragged up in the editor.
move 256 416; sleep 0.3
xdotool mousedown 1
for i in $(seq 1 12); do move 256 $((416 - i * 6)); sleep 0.05; done
xdotool mouseup 1
sleep 1
shot knob-dragged

# The Add Track dialog's OK, then File > Save: a session "clapcheck" in the scratch folder.
dialog=$(window "Track — Qtractor") || fail "the Add Track dialog went away"
xdotool windowraise "$dialog"; sleep 0.5
click 602 492 2
xdotool windowraise "$main"; xdotool windowfocus "$main"; sleep 0.5
xdotool key ctrl+s; sleep 2
xdotool key ctrl+a; xdotool type --delay 20 "clapcheck"
xdotool key Return; sleep 2
xdotool key Return; sleep 2   # create the folder
xdotool key Return; sleep 3   # the file name Qtractor proposes
session="$scratch/clapcheck/clapcheck.qtr"
[ -f "$session" ] || fail "Qtractor saved no session at $session"
cp "$session" "$out/"

grep -q '<plugin type="CLAP">' "$session" || fail "the saved track holds no CLAP plug-in"
grep -q "<filename>$scratch/home/.clap/Tarnhollow.clap</filename>" "$session" \
    || fail "the plug-in on the track is not the one in ~/.clap"
# (Qtractor writes the attributes in any order.)
reverb=$(sed -n '/<param [^>]*name="Reverb"/s|.*>\([^<]*\)</param>.*|\1|p' "$session")
[ -n "$reverb" ] || fail "the session holds no Reverb parameter"
awk -v v="$reverb" 'BEGIN { exit !(v > 55) }' \
    || fail "Qtractor's Reverb is $reverb after the knob was dragged up from 50"
grep -q '<config key="state">' "$session" || fail "Qtractor saved no state of the plug-in"

echo "Qtractor found the CLAP in ~/.clap, inserted it on a track, opened its editor, and took the"
echo "dragged Reverb knob as its own parameter ($reverb); screenshots in $out"

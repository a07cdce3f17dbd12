#!/bin/bash
# Loads every factory preset into the plug-in in Debian's Ardour, headless, as Ardour's preset menu
# does (Plugin:load_preset), and checks that each load returns within seconds and that Ardour's own
# controls then show the preset's values. A load that does not return within the time limit is a
# frozen host: the interpreter's threads are printed (gdb) and it is killed.
#
# Usage: tests/ardour/preset-check.sh [--ardour 7|8] [--limit SECONDS] [--out DIR] FORMAT [BUILD_DIR]
#
#   FORMAT     lv2 or vst3
#   BUILD_DIR  the build folder (default: build); its Tarnhollow_artefacts/Release holds the bundles
#              and the VST3 preset files
#   --ardour N which Ardour to run: ardour7-lua (Debian 12) or ardour8-lua (Debian 13); default:
#              the one installed
#   --limit S  how long the whole run may take before it counts as frozen (default 120)
#
# The expected values come from the LV2 bundle's preset file, which the LV2 tests hold to the
# preset table. Needs Debian's ardour package and gdb. Exits 0 when every preset loaded with its
# values, 1 on a fault or a freeze, 2 on a usage or set-up error.

set -u -o pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
. "$here/common.sh"

version=""
limit=120
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --ardour) version="$2"; shift 2 ;;
        --limit) limit="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        -h|--help) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done

format="${1:-}"
build="${2:-$repo/build}"
case "$format" in
    lv2|vst3) ;;
    *) echo "FORMAT must be lv2 or vst3 (see --help)" >&2; exit 2 ;;
esac
pick_ardour
command -v "$lua" > /dev/null || { echo "no $lua (apt-get install ardour)" >&2; exit 2; }
command -v gdb > /dev/null || { echo "gdb is missing (apt-get install gdb)" >&2; exit 2; }
artefacts="$build/Tarnhollow_artefacts/Release"
for needed in "$artefacts/LV2/Tarnhollow.lv2/presets.ttl" "$artefacts/VST3/Tarnhollow.vst3" "$artefacts/VST3-presets"; do
    [ -e "$needed" ] || { echo "no $needed: build first" >&2; exit 2; }
done

work="$(mktemp -d /tmp/tarnhollow-presets.XXXXXX)"
trap 'rm -rf "$work"' EXIT
[ -n "$out" ] || out="$work"
mkdir -p "$out"
home="$work/home"
mkdir -p "$home"

# preset name, Ardour's parameter name, value: one line each.
/usr/bin/python3 - "$artefacts/LV2/Tarnhollow.lv2/presets.ttl" > "$work/expected.tsv" <<'EOF' || exit 2
import re, sys
names = {"reverb": "Reverb", "lofi": "Lo-Fi", "input": "Input", "predelay": "PreDelay", "length": "Length",
         "width": "Width", "preamp": "Preamp", "noise": "Noise", "flutter": "Flutter", "output": "Output",
         "space": "Space"}
text = open(sys.argv[1]).read()
presets = 0
for block in text.split("a pset:Preset")[1:]:
    label = re.search(r'rdfs:label "([^"]+)"', block).group(1)
    ports = re.findall(r'lv2:symbol "([a-z]+)" ;\s*pset:value (-?[0-9.]+)', block)
    if len(ports) != len(names):
        sys.exit(f"preset {label}: {len(ports)} values, not {len(names)}")
    for symbol, value in ports:
        print(f"{label}\t{names[symbol]}\t{value}")
    presets += 1
if presets == 0:
    sys.exit("no preset in " + sys.argv[1])
EOF

uri="https://fenwrack.example/plugins/tarnhollow"
lv2_path="$work/no-lv2"
mkdir -p "$lv2_path"
if [ "$format" = lv2 ]; then
    plugin_id="$uri"
    cp -a "$artefacts/LV2/Tarnhollow.lv2" "$lv2_path/"
else
    plugin_id="Tarnhollow"
    # Where Ardour looks for VST3 presets on Linux; the module in ~/.vst3, scanned into Ardour's
    # cache first (the interpreter never scans by itself). Ardour trusts its cache only when the
    # module is older than it by a whole second.
    mkdir -p "$home/.vst3/presets/Fenwrack/Tarnhollow"
    cp -a "$artefacts/VST3/Tarnhollow.vst3" "$home/.vst3/"
    cp -a "$artefacts/VST3-presets/." "$home/.vst3/presets/Fenwrack/Tarnhollow/"
    module="$home/.vst3/Tarnhollow.vst3/Contents/$(uname -m)-linux/Tarnhollow.so"
    [ "$(stat -c %Y "$module")" -lt "$(date +%s)" ] || sleep 1
    scanner="$(ls /usr/lib/ardour"$version"/ardour*-vst3-scanner 2>/dev/null | head -1)"
    [ -x "$scanner" ] || { echo "no VST3 scanner in /usr/lib/ardour$version" >&2; exit 2; }
    env HOME="$home" LD_LIBRARY_PATH="/usr/lib/ardour$version" "$scanner" -f "$home/.vst3/Tarnhollow.vst3" \
        > "$out/scan.log" 2>&1 < /dev/null || { echo "the VST3 scanner failed (log $out/scan.log)" >&2; exit 1; }
fi

log="$out/presets-$format.log"
echo "preset-check: $format in $lua, $(cut -f1 "$work/expected.tsv" | sort -u | wc -l) presets, limit $limit s"
env HOME="$home" LV2_PATH="$lv2_path" "$lua" "$here/presets.lua" "$work/session" presets "$format" "$plugin_id" \
    "$work/expected.tsv" > "$log" 2>&1 < /dev/null &
runner=$!

# ardourN-lua is a shell script around the interpreter: the interpreter is the one to examine.
started=$(date +%s)
while kill -0 "$runner" 2> /dev/null && [ $(($(date +%s) - started)) -lt "$limit" ]; do
    sleep 0.5
done

status=0
if kill -0 "$runner" 2> /dev/null; then
    echo "preset-check: FROZEN: still running after $limit s; last line: $(tail -n 1 "$log")"
    for pid in $(pgrep -P "$runner") "$runner"; do
        gdb -nx -batch -p "$pid" -ex "thread apply all bt 12" > "$out/frozen-$pid.stacks" 2>&1 < /dev/null
    done
    echo "preset-check: threads in $out/frozen-*.stacks"
    pkill -KILL -P "$runner" 2> /dev/null
    kill -KILL "$runner" 2> /dev/null
    status=1
else
    wait "$runner" || status=1
fi

grep -E "^(loaded|'|presets|FAULT)" "$log" | sed 's/^/  /'
[ "$status" = 0 ] && grep -q "^done" "$log" || status=1
echo "preset-check: $format in $lua: $( [ "$status" = 0 ] && echo PASS || echo "FAIL (log $log)")"
[ "$status" = 0 ] || [ "$out" != "$work" ] || { cp "$log" "/tmp/preset-check-$format.log"; echo "log kept in /tmp/preset-check-$format.log"; }
exit "$status"

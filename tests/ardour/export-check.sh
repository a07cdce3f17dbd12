#!/bin/bash
# Exports an Ardour 7 session with the plug-in on a track, headless, several times over, and
# checks what came out. Each run is a fresh session (dummy backend, 48 kHz) with a stereo track
# playing a generated signal (noise bursts at 1.0 s and 5.0 s over a quiet bed) through the
# plug-in, reverb fully wet and Space automated from Shallow Cave to Glass Vase at 2.5 s; it is
# saved, exported off line (Ardour free-wheels) to 32-bit float WAV, and Ardour quits. Two more
# sessions hold each space throughout, as references. Faults: a crash, a sanitizer report or an
# error from Ardour, a non-zero exit; a switch not within one host block of the automation point;
# the 5.0 s burst not in Glass Vase; runs that differ by more than rounding (bit-identity is
# reported either way).
#
# Usage: tests/ardour/export-check.sh [--out DIR] [--preload LIB] [--probe] [--keep] FORMAT RUNS [BUNDLE]
#
#   FORMAT   lv2 or vst3
#   RUNS     how many fresh sessions to export (2 or more to compare them)
#   BUNDLE   the Tarnhollow.lv2 / Tarnhollow.vst3 bundle, a folder holding it, or a folder holding
#            LV2/ and VST3/ (default: build/Tarnhollow_artefacts/Release)
#   --out DIR      where the exports, references and logs go (default: a new folder in /tmp)
#   --preload LIB  loaded into Ardour before anything else, e.g. the AddressSanitizer runtime for
#                  the build-asan bundles:
#                  --preload "$(clang++-22 -print-file-name=libclang_rt.asan-x86_64.so)"
#                  (ASAN_OPTIONS defaults to detect_leaks=0: Ardour itself leaks at exit)
#   --probe        run each export under gdb with probe.py and print what Ardour told the plug-in
#                  about real time (free-wheeling, VST3 process modes) during it
#   --keep         keep the sessions and the per-run HOME folders (in the work folder printed)
#
# Needs Debian's ardour package (ardour7-lua) and /usr/bin/python3 with numpy and scipy.
# Exits 0 when every run passed, 1 on any fault, 2 on a usage or set-up error.

set -u -o pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
. "$here/common.sh"

out=""
preload=""
keep=0
probe=0
while [ $# -gt 0 ]; do
    case "$1" in
        --out) out="$2"; shift 2 ;;
        --preload) preload="$2"; shift 2 ;;
        --keep) keep=1; shift ;;
        --probe) probe=1; shift ;;
        -h|--help) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done

format="${1:-}"
runs="${2:-}"
bundle_arg="${3:-$repo/build/Tarnhollow_artefacts/Release}"
case "$format" in
    lv2) bundle_name=Tarnhollow.lv2; sub=LV2 ;;
    vst3) bundle_name=Tarnhollow.vst3; sub=VST3 ;;
    *) echo "FORMAT must be lv2 or vst3 (see --help)" >&2; exit 2 ;;
esac
if ! [[ "$runs" =~ ^[1-9][0-9]*$ ]]; then
    echo "RUNS must be a positive number (see --help)" >&2; exit 2
fi

bundle=""
for candidate in "$bundle_arg" "$bundle_arg/$bundle_name" "$bundle_arg/$sub/$bundle_name"; do
    if [ -d "$candidate" ] && [ "$(basename "$candidate")" = "$bundle_name" ]; then
        bundle="$(cd "$candidate" && pwd)"; break
    fi
done
if [ -z "$bundle" ]; then
    echo "no $bundle_name at or under $bundle_arg" >&2; exit 2
fi
if [ -n "$preload" ] && [ ! -f "$preload" ]; then
    echo "no library $preload to preload" >&2; exit 2
fi
tools=(ardour7-lua /usr/bin/python3)
[ "$probe" = 1 ] && tools+=(gdb)
for tool in "${tools[@]}"; do
    command -v "$tool" > /dev/null || { echo "$tool is missing (apt-get install ardour python3-scipy)" >&2; exit 2; }
done
vst3_scanner=/usr/lib/ardour7/ardour-vst3-scanner

work="$(mktemp -d /tmp/tarnhollow-ardour.XXXXXX)"
[ -n "$out" ] || out="$(mktemp -d /tmp/tarnhollow-ardour-out.XXXXXX)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"
if [ "$keep" = 0 ]; then trap 'rm -rf "$work"' EXIT; fi

# Every run loads the same copy, even if a build rewrites the bundle meanwhile.
mkdir -p "$work/bundle"
cp -a "$bundle" "$work/bundle/" || exit 2
echo "export-check: bundle $bundle, $(sha256sum "$(find "$bundle" -name Tarnhollow.so | head -1)" | cut -c1-16) (sha256 of Tarnhollow.so)"
bundle="$work/bundle/$bundle_name"

rate=48000
switch_seconds=2.5
switch_sample=$((rate * 5 / 2))
# Six seconds of signal and five of tail: long enough for the tail of Glass Vase after the last burst.
end_sample=$((rate * 11))
space_a="Shallow Cave"
space_b="Glass Vase"
read -r index_a count < <(/usr/bin/python3 "$here/exportcheck.py" space "$space_a") || exit 2
read -r index_b count < <(/usr/bin/python3 "$here/exportcheck.py" space "$space_b") || exit 2
uri="https://fenwrack.example/plugins/tarnhollow"
[ "$format" = lv2 ] && plugin_id="$uri" || plugin_id="Tarnhollow"

# Ardour's export presets all quantise or resample; ours asks for the session's rate in 32-bit
# float without dither, so the runs can be compared sample for sample.
preset_id="6f0d7f1e-3c55-4c52-9a8e-7a11c0de5e71"
write_float_wav_preset "$work/formats/export-check.preset" "$preset_id" "Export check: float WAV"
grep -q 20b4ab09-6452-4cb3-bd66-b921cdbd2942 /usr/share/ardour7/export/*.format \
    || { echo "Ardour's 32-bit float WAV format is missing from /usr/share/ardour7/export" >&2; exit 2; }

/usr/bin/python3 "$here/exportcheck.py" signal "$work/signal" || exit 2

echo "export-check: $format, $runs run(s)${preload:+, preload $preload}"
echo "export-check: exports and logs in $out"

crashes=0
errors=0

# Counts what a crash or a sanitizer leaves in a log, and Ardour's own [ERROR] lines but two that
# have nothing to do with the plug-in: the MP3 formats it skips on every start for want of an
# encoder, and the MIDI patch files it reads on a thread of its own (now and then one fails to
# parse when the machine is busy).
scan_log() {
    local log="$1" n
    n=$(grep -c -E 'ERROR: AddressSanitizer|ERROR: LeakSanitizer|runtime error:|SIGSEGV|Segmentation fault|munmap_chunk|double free|free\(\): invalid|corrupted size|terminate called|stack smashing' "$log")
    crash_lines=$((crash_lines + n))
    n=$(grep -E '^\[ERROR\]|^Error' "$log" | grep -v -E 'encoder is not available|Error parsing MIDI patch file' \
        | sed "s|^|$(basename "$log"): |" | tee -a "$out/errors.txt" | wc -l)
    error_lines=$((error_lines + n))
}

# ardour STEP NAME ARGS...: one ardour7-lua process with the run's HOME and plug-in paths.
ardour() {
    local step="$1" name="$2"; shift 2
    local log="$out/$name.$step.log" rc
    local command=(ardour7-lua "$here/session.lua" "$step" "$@")
    local environment=(HOME="$home" LV2_PATH="$lv2_path" ARDOUR_EXPORT_FORMATS_PATH="$work/formats"
        ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}")
    if [ "$probe" = 1 ] && [ "$step" = export ]; then
        # gdb runs the interpreter itself (ardour7-lua is a shell script around it), so the
        # wrapper's environment is set here and the preload goes to the program, not to gdb.
        environment+=(LD_LIBRARY_PATH=/usr/lib/ardour7 ARDOUR_DATA_PATH=/usr/share/ardour7
            ARDOUR_CONFIG_PATH=/etc/ardour7 ARDOUR_DLL_PATH=/usr/lib/ardour7 VAMP_PATH=/usr/lib/ardour7/vamp)
        command=(gdb -nx -batch -x "$here/probe.py"
            ${preload:+-iex "set exec-wrapper env LD_PRELOAD=$preload"}
            -ex run -ex 'quit $_exitcode'
            --args /usr/lib/ardour7/luasession "$here/session.lua" "$step" "$@")
    elif [ -n "$preload" ]; then
        environment+=(LD_PRELOAD="$preload")
    fi
    env "${environment[@]}" "${command[@]}" > "$log" 2>&1 < /dev/null
    rc=$?
    scan_log "$log"
    if [ "$rc" -ge 128 ]; then
        echo "  $name $step: killed by signal $((rc - 128)) (log $log)"
        signalled=1
    elif [ "$rc" -ne 0 ]; then
        echo "  $name $step: exit status $rc (log $log)"
        failed=1
    fi
    [ "$probe" = 1 ] && [ "$step" = export ] && grep '^probe:' "$log" | sed "s/^/  $name /"
    return "$rc"
}

prepare_home() {
    home="$work/$1/home"
    mkdir -p "$home"
    if [ "$format" = lv2 ]; then
        lv2_path="$(dirname "$bundle")"
    else
        # Ardour finds VST3 bundles in ~/.vst3 but loads only what its scanner has put in its
        # cache, and ardour7-lua never scans by itself.
        lv2_path="$work/no-lv2"
        mkdir -p "$lv2_path" "$home/.vst3"
        cp -a "$bundle" "$home/.vst3/"
        # Ardour trusts its cache only when the module is older than it by a whole second, so a
        # scan in the second the module was written would leave the plug-in unknown.
        local module="$home/.vst3/$bundle_name/Contents/x86_64-linux/Tarnhollow.so"
        [ "$(stat -c %Y "$module")" -lt "$(date +%s)" ] || sleep 1
        local log="$out/$1.scan.log"
        env HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=0}" \
            ${preload:+LD_PRELOAD="$preload"} "$vst3_scanner" -f "$home/.vst3/$bundle_name" > "$log" 2>&1 < /dev/null
        local rc=$?
        scan_log "$log"
        [ "$rc" -ge 128 ] && signalled=1
        [ "$rc" -ne 0 ] && { echo "  $1: the VST3 scanner exited with $rc (log $log)"; failed=1; }
    fi
}

# session NAME SPACE_A INDEX_A [SPACE_B INDEX_B SWITCH]: build, put the signal on the track, export.
session() {
    local name="$1"; shift
    # Ardour names the session's audio folder after the session's folder, not its name.
    local dir="$work/$name/$name"
    crash_lines=0; error_lines=0; signalled=0; failed=0
    prepare_home "$name"
    if [ "$failed" = 0 ] && ardour build "$name" "$dir" "$name" "$format" "$plugin_id" "$count" "$@"; then
        /usr/bin/python3 "$here/exportcheck.py" inject "$dir/$name.ardour" "$dir/interchange/$name/audiofiles" \
            Tone "$work/signal" || failed=1
        [ "$failed" = 0 ] && ardour export "$name" "$dir" "$name" "$work/$name/export" "$preset_id" "$end_sample"
    fi
    if [ -f "$work/$name/export/$name.wav" ]; then
        cp "$work/$name/export/$name.wav" "$out/$name.wav"
    else
        echo "  $name: no export"
        failed=1
    fi
    if [ "$signalled" = 1 ] || [ "$crash_lines" -gt 0 ]; then
        crashes=$((crashes + 1))
    fi
    if [ "$failed" = 1 ] || [ "$error_lines" -gt 0 ]; then
        errors=$((errors + 1))
    fi
    echo "  $name: crash/sanitizer lines $crash_lines, error lines $error_lines"
}

echo "references (space held):"
session ref-a "$space_a" "$index_a"
session ref-b "$space_b" "$index_b"
echo "runs (space automated '$space_a' -> '$space_b' at $switch_seconds s):"
exports=()
for i in $(seq 1 "$runs"); do
    session "run-$i" "$space_a" "$index_a" "$space_b" "$index_b" "$switch_sample"
    exports+=("$out/run-$i.wav")
done

identical="not compared"
compared=1
if [ -f "$out/ref-a.wav" ] && [ -f "$out/ref-b.wav" ] && [ "${#exports[@]}" -gt 0 ] \
    && ls "${exports[@]}" > /dev/null 2>&1; then
    block="$(sed -n 's/^block size \([0-9]*\),.*/\1/p' "$out/run-1.build.log")"
    /usr/bin/python3 "$here/exportcheck.py" compare --switch "$switch_seconds" --block "${block:-1024}" \
        --ref-a "$out/ref-a.wav" --ref-b "$out/ref-b.wav" "${exports[@]}" | tee "$out/compare.txt"
    compared=$?
    identical="$(sed -n 's/^identical=//p' "$out/compare.txt")"
fi
[ "$runs" -lt 2 ] && identical="n/a (one run)"

status=0
[ "$crashes" -gt 0 ] || [ "$errors" -gt 0 ] || [ "$compared" -ne 0 ] && status=1
[ "$keep" = 1 ] && echo "export-check: sessions kept in $work"
[ -s "$out/errors.txt" ] && echo "export-check: Ardour's error lines are in $out/errors.txt"
echo "export-check: format $format, runs $runs (+2 references), crashes $crashes, errors $errors, identical exports $identical, $( [ "$status" = 0 ] && echo PASS || echo FAIL )"
exit "$status"

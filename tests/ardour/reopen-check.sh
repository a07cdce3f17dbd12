#!/bin/bash
# Makes, saves, reopens and exports an Ardour session with one plug-in on a track, headless, many
# times over, with a sanitizer's runtime preloaded into Ardour, and tells the plug-in's faults from
# Ardour's own. Each run is a fresh HOME and session: the plug-in on a stereo track with a generated
# signal, its first parameter moved, saved, Ardour quits; the session opened again, exported twice
# to 32-bit float WAV, Ardour quits.
#
# Ardour's builds in Debian crash now and then on their own at exit (seen: Ardour 7.3's heap
# broken by its MIDI patch-name loader, 9 of 30 runs with only its own ACE Compressor loaded;
# Ardour 8 aborting on a cancelled patch-name thread). So the verdict never comes from a crash
# count: every sanitizer report and every fatal signal the runtime catches is printed with its stack,
# and it counts against the plug-in only when a frame of it is in the plug-in's module (a data race
# with an access made inside a call of Ardour's cannot be judged and is counted apart: see
# judge_reports.py). Run the same loop with PLUGIN ace (Ardour's ACE Compressor, no module of ours)
# to see Ardour's own rate.
#
# Usage: tests/ardour/reopen-check.sh [--ardour 7|8] [--preload LIB] [--out DIR] PLUGIN RUNS [BUNDLE]
#
#   PLUGIN  lv2 or vst3 (ours), or ace (the control)
#   BUNDLE  a folder holding LV2/Tarnhollow.lv2 and VST3/Tarnhollow.vst3, such as the
#           Tarnhollow_artefacts/RelWithDebInfo folder of build-asan or build-tsan made by
#           scripts/sanitizers.sh bundles (default: build/Tarnhollow_artefacts/Release)
#   --preload LIB  the sanitizer runtime that the bundle was built with, loaded into Ardour first:
#                  "$(clang++-22 -print-file-name=libclang_rt.asan-x86_64.so)" or ...tsan...
#   --ardour N     ardour7-lua (Debian 12) or ardour8-lua (Debian 13); default: the one installed
#
# Exits 0 when no report and no fatal signal reached the plug-in's module and every run of ours
# exported twice (the control passes whatever Ardour does), 1 otherwise, 2 on a usage error.

set -u -o pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
repo="$(cd "$here/../.." && pwd)"
. "$here/common.sh"

version=""
preload=""
out=""
while [ $# -gt 0 ]; do
    case "$1" in
        --ardour) version="$2"; shift 2 ;;
        --preload) preload="$2"; shift 2 ;;
        --out) out="$2"; shift 2 ;;
        -h|--help) sed -n '2,/^$/p' "$0" | sed 's/^# \{0,1\}//'; exit 0 ;;
        --*) echo "unknown option $1" >&2; exit 2 ;;
        *) break ;;
    esac
done

plugin="${1:-}"
runs="${2:-}"
artefacts="${3:-$repo/build/Tarnhollow_artefacts/Release}"
case "$plugin" in
    lv2) format=lv2; plugin_id="https://fenwrack.example/plugins/tarnhollow"; module=Tarnhollow.so ;;
    vst3) format=vst3; plugin_id="Tarnhollow"; module=Tarnhollow.so ;;
    ace) format=lv2; plugin_id="urn:ardour:a-comp#stereo"; module=a-comp.so ;;
    *) echo "PLUGIN must be lv2, vst3 or ace (see --help)" >&2; exit 2 ;;
esac
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "RUNS must be a positive number (see --help)" >&2; exit 2; }
pick_ardour
command -v "$lua" > /dev/null || { echo "no $lua (apt-get install ardour)" >&2; exit 2; }
[ -z "$preload" ] || [ -f "$preload" ] || { echo "no library $preload to preload" >&2; exit 2; }
if [ "$plugin" != ace ]; then
    [ -d "$artefacts/LV2/Tarnhollow.lv2" ] && [ -d "$artefacts/VST3/Tarnhollow.vst3" ] \
        || { echo "no LV2/Tarnhollow.lv2 and VST3/Tarnhollow.vst3 in $artefacts" >&2; exit 2; }
fi

work="$(mktemp -d /tmp/tarnhollow-reopen.XXXXXX)"
trap 'rm -rf "$work"' EXIT
[ -n "$out" ] || out="$(mktemp -d /tmp/tarnhollow-reopen-out.XXXXXX)"
mkdir -p "$out"
out="$(cd "$out" && pwd)"

# Every run loads the same copy, even if a build rewrites the bundle meanwhile.
if [ "$plugin" != ace ]; then
    mkdir -p "$work/bundles"
    cp -a "$artefacts/LV2/Tarnhollow.lv2" "$artefacts/VST3/Tarnhollow.vst3" "$work/bundles/" || exit 2
fi

# A plain float WAV at the session's rate (Ardour's own presets quantise or resample).
preset_id="6f0d7f1e-3c55-4c52-9a8e-7a11c0de5e72"
write_float_wav_preset "$work/formats/reopen-check.preset" "$preset_id" "Reopen check: float WAV"
/usr/bin/python3 "$here/exportcheck.py" signal "$work/signal" || exit 2
end_sample=$((48000 * 7))

# Every fatal signal and abort is caught and printed with its stack, each frame with its module.
sanitizer_options="detect_leaks=0:handle_abort=1:handle_segv=1:handle_sigbus=1:handle_sigfpe=1:handle_sigill=1"
sanitizer_options+=":stack_trace_format='    #%n %p %F %L <%m>'"
# A report must not end Ardour's run early (ThreadSanitizer exits with 66 after one): reports are
# read from the log and judged there.
tsan_options="$sanitizer_options:exitcode=0:report_signal_unsafe=0"

echo "reopen-check: $plugin in $lua, $runs run(s)${preload:+, preload $(basename "$preload")}; logs in $out"

ours=0 hosts=0 unjudged=0 failed_runs=0 clean=0
for i in $(seq 1 "$runs"); do
    run="run-$i"
    home="$work/$run/home"
    dir="$work/$run/session"
    lv2_path="$work/no-lv2"
    mkdir -p "$home" "$lv2_path"
    if [ "$plugin" = ace ]; then
        # Debian installs Ardour's own LV2 plug-ins with every other one; Ardour sees this one alone.
        lv2_path="$work/ace"
        mkdir -p "$lv2_path"
        [ -e "$lv2_path/a-comp.lv2" ] || ln -s /usr/lib/lv2/a-comp.lv2 "$lv2_path/" \
            || { echo "no /usr/lib/lv2/a-comp.lv2 (apt-get install ardour)" >&2; exit 2; }
    elif [ "$plugin" = lv2 ]; then
        lv2_path="$work/bundles/lv2"
        mkdir -p "$lv2_path"
        [ -e "$lv2_path/Tarnhollow.lv2" ] || cp -a "$work/bundles/Tarnhollow.lv2" "$lv2_path/"
    elif [ "$plugin" = vst3 ]; then
        mkdir -p "$home/.vst3"
        cp -a "$work/bundles/Tarnhollow.vst3" "$home/.vst3/"
        so="$home/.vst3/Tarnhollow.vst3/Contents/$(uname -m)-linux/Tarnhollow.so"
        [ "$(stat -c %Y "$so")" -lt "$(date +%s)" ] || sleep 1
        env HOME="$home" LD_LIBRARY_PATH="/usr/lib/ardour$version" ASAN_OPTIONS="$sanitizer_options" \
            TSAN_OPTIONS="$tsan_options" ${preload:+LD_PRELOAD="$preload"} \
            "$(ls /usr/lib/ardour"$version"/ardour*-vst3-scanner | head -1)" -f "$home/.vst3/Tarnhollow.vst3" \
            > "$out/$run.scan.log" 2>&1 < /dev/null
    fi

    status=""
    for step in build export; do
        log="$out/$run.$step.log"
        if [ "$step" = build ]; then
            arguments=(build "$dir" "$run" "$format" "$plugin_id")
        else
            # Ardour names the session's audio folder after the session's folder, not its name.
            /usr/bin/python3 "$here/exportcheck.py" inject "$dir/$run.ardour" "$dir/interchange/session/audiofiles" \
                Tone "$work/signal" > "$out/$run.inject.log" 2>&1 || status+=" inject"
            arguments=(export "$dir" "$run" "$work/$run/export" "$preset_id" "$end_sample")
        fi
        timeout -k 10 600 env HOME="$home" LV2_PATH="$lv2_path" ARDOUR_EXPORT_FORMATS_PATH="$work/formats" \
            ASAN_OPTIONS="$sanitizer_options" TSAN_OPTIONS="$tsan_options" UBSAN_OPTIONS="print_stacktrace=1" \
            ${preload:+LD_PRELOAD="$preload"} "$lua" "$here/reopen.lua" "${arguments[@]}" > "$log" 2>&1 < /dev/null
        rc=$?
        [ "$rc" -eq 0 ] || status+=" $step:rc=$rc"
        [ "$rc" -eq 0 ] || [ "$step" != build ] || break
    done

    # Reports and caught signals, each judged by the modules in its stack (judge_reports.py).
    verdict="$(/usr/bin/python3 "$here/judge_reports.py" "$module" "$out/$run".*.log)"
    read -r run_ours run_hosts run_unjudged first <<< "$verdict"
    exports=$(ls "$work/$run/export/"*.wav 2> /dev/null | wc -l)
    ours=$((ours + run_ours))
    hosts=$((hosts + run_hosts))
    unjudged=$((unjudged + run_unjudged))
    line="  $run: reports in the plug-in $run_ours, elsewhere $run_hosts, unjudged $run_unjudged, exports $exports${status:+,$status}"
    [ -n "$first" ] && line+=" (first: $first)"
    echo "$line"
    if [ "$run_ours" -eq 0 ] && [ -z "$status" ] && [ "$exports" -eq 2 ]; then
        clean=$((clean + 1))
    elif [ "$run_ours" -eq 0 ] && [ "$run_hosts" -eq 0 ] && [ "$plugin" != ace ]; then
        # No report at all, yet the run did not end well: Ardour's own trouble or ours, unknown.
        failed_runs=$((failed_runs + 1))
    fi
    rm -rf "$work/$run"
done

result=PASS
[ "$ours" -eq 0 ] && [ "$failed_runs" -eq 0 ] || result=FAIL
[ "$plugin" = ace ] && result="control"
echo "reopen-check: $plugin in $lua, $runs runs: clean $clean, reports in the plug-in $ours, reports elsewhere (Ardour's) $hosts, unjudged $unjudged, runs ended badly with no report of any kind $failed_runs: $result"
[ "$result" = FAIL ] && exit 1
exit 0

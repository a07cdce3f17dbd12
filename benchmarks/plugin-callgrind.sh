#!/bin/bash
# Instruction counts of the whole processBlock (48 kHz, lo-fi on) under callgrind, with
# zita-convolver convolving the same response at the same block as the yardstick.
#
#   benchmarks/plugin-callgrind.sh instructions [BUILD]   instructions per second of audio
#   benchmarks/plugin-callgrind.sh callbacks [BUILD]      worst and mean callback, instructions
#
# BUILD is the build folder (default build). SPACES takes "index:name" pairs, BLOCKS block sizes.
# Needs valgrind.
set -euo pipefail

mode=${1:-instructions}
build=${2:-build}
program="$build/benchmarks/tarnhollow_benchmarks"
spaces=${SPACES:-"2:Abandoned_Shipyard 21:Shoe_Box_Practice_Amp 27:Tin_Can_Telephone"}
blocks=${BLOCKS:-"64 128 256 512 1024"}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of one dump: callgrind writes them on its "totals:" line.
count() { grep -m1 '^totals:' "$1" | awk '{print $2}'; }

run() {
    valgrind --tool=callgrind --instr-atstart=no --dump-instr=no --compress-strings=no \
        --callgrind-out-file="$work/out.%p" "$program" "$@" > /dev/null 2> "$work/valgrind.log"
}

case "$mode" in
instructions)
    echo "| space | block | plug-in (M instr / s of audio) | zita (M instr / s of audio) | plug-in / zita |"
    echo "|---|---|---|---|---|"
    for pair in $spaces; do
        index=${pair%%:*} name=${pair#*:}
        for block in $blocks; do
            declare -A m=()
            for engine in plugin zita; do
                rm -f "$work"/out.*
                run --instructions "$index" 48000 "$block" $([ "$engine" = zita ] && echo zita)
                dump=$(grep -l 'Client Request: measured' "$work"/out.*)
                # 393216 samples at 48 kHz (countInstructions in ProcessBenchmarks.cpp).
                m[$engine]=$(echo "$(count "$dump") * 48000 / 393216 / 1000000" | bc -l)
            done
            printf "| %s | %d | %.1f | %.1f | %.2f |\n" "$name" "$block" "${m[plugin]}" "${m[zita]}" \
                "$(echo "${m[plugin]} / ${m[zita]}" | bc -l)"
        done
    done
    ;;
callbacks)
    echo "| space | block | mean callback (instr) | worst callback (instr) | worst / mean |"
    echo "|---|---|---|---|---|"
    for pair in $spaces; do
        index=${pair%%:*} name=${pair#*:}
        for block in $blocks; do
            rm -f "$work"/out.*
            run --callbacks "$index" 48000 "$block"
            # In callback order (callgrind numbers its dumps), kept when PROFILE_DIR names a folder.
            for f in $(ls -v "$work"/out.*); do
                grep -q 'Client Request: callback' "$f" && count "$f"
            done > "$work/counts"
            [ -n "${PROFILE_DIR:-}" ] && cp "$work/counts" "$PROFILE_DIR/plugin-$name-$block.txt"
            awk -v s="$name" -v b="$block" \
                '{ sum += $1; if ($1 > worst) worst = $1; n++ }
                 END { printf "| %s | %d | %.0f | %.0f | %.2f |\n", s, b, sum / n, worst, worst / (sum / n) }' "$work/counts"
        done
    done
    ;;
*)
    echo "usage: $0 instructions|callbacks [build folder]" >&2
    exit 2
    ;;
esac

#!/bin/bash
# Instruction counts of the convolution engine and zita-convolver under callgrind, as tables.
#
#   benchmarks/convolver-callgrind.sh instructions [BUILD]   instructions per second of audio
#   benchmarks/convolver-callgrind.sh callbacks [BUILD]      worst and mean callback, instructions
#   benchmarks/convolver-callgrind.sh cost-model [BUILD]     the cost model's measurements
#
# BUILD is the build folder (default build-engine). Needs valgrind.
set -euo pipefail

mode=${1:-instructions}
build=${2:-build-engine}
program="$build/benchmarks/tarnhollow_convolver_benchmarks"
spaces=${SPACES:-"Abandoned_Shipyard Shoe_Box_Practice_Amp Tin_Can_Telephone"}
blocks=${BLOCKS:-"64 128 256 512 1024"}
engines=${ENGINES:-"ours zita"}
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
    echo "| space | block | ours (M instr / s of audio) | zita (M instr / s of audio) | ours / zita |"
    echo "|---|---|---|---|---|"
    for space in $spaces; do
        for block in $blocks; do
            declare -A m=()
            for engine in $engines; do
                rm -f "$work"/out.*
                run --instructions "$engine" "$space" "$block"
                dump=$(grep -l 'Client Request: measured' "$work"/out.*)
                # measuredSamples in ConvolverBenchmarks.cpp: 3 x 131072 at 48 kHz.
                m[$engine]=$(echo "$(count "$dump") * 48000 / 393216 / 1000000" | bc -l)
            done
            printf "| %s | %d | %.1f | %.1f | %.2f |\n" "$space" "$block" "${m[ours]:-0}" "${m[zita]:-0}" \
                "$(echo "${m[ours]:-0} / ${m[zita]:-1}" | bc -l)"
        done
    done
    ;;
callbacks)
    echo "| engine | space | block | mean callback (instr) | worst callback (instr) | worst / mean |"
    echo "|---|---|---|---|---|---|"
    for engine in $engines; do
        for space in $spaces; do
            for block in $blocks; do
                rm -f "$work"/out.*
                run --callbacks "$engine" "$space" "$block"
                # In callback order (callgrind numbers its dumps), kept when PROFILE_DIR names a folder.
                for f in $(ls -v "$work"/out.*); do
                    grep -q 'Client Request: callback' "$f" && count "$f"
                done > "$work/counts"
                [ -n "${PROFILE_DIR:-}" ] && cp "$work/counts" "$PROFILE_DIR/$engine-$space-$block.txt"
                awk -v e="$engine" -v s="$space" -v b="$block" \
                    '{ sum += $1; if ($1 > worst) worst = $1; n++ }
                     END { printf "| %s | %s | %d | %.0f | %.0f | %.2f |\n", e, s, b, sum / n, worst, worst / (sum / n) }' "$work/counts"
            done
        done
    done
    ;;
cost-model)
    rm -f "$work"/out.*
    run --cost-model
    for f in $(ls -v "$work"/out.*); do
        name=$(grep -m1 '^desc: Trigger: Client Request:' "$f" | sed 's/desc: Trigger: Client Request: //' || true)
        [ -n "$name" ] && echo "$name: $(count "$f")"
    done
    ;;
*)
    echo "usage: $0 instructions|callbacks|cost-model [build folder]" >&2
    exit 2
    ;;
esac

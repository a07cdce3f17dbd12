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
source "$(dirname "$0")/callgrind-common.sh"

case "$mode" in
instructions)
    echo "| space | block | ours (M instr / s of audio) | zita (M instr / s of audio) | ours / zita |"
    echo "|---|---|---|---|---|"
    for space in $spaces; do
        for block in $blocks; do
            declare -A m=()
            for engine in $engines; do
                run --instructions "$engine" "$space" "$block"
                # measuredSamples in ConvolverBenchmarks.cpp: 3 x 131072 at 48 kHz.
                m[$engine]=$(echo "$(measured) * 48000 / 393216 / 1000000" | bc -l)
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
                run --callbacks "$engine" "$space" "$block"
                callback_row "$engine-$space-$block" "$engine" "$space" "$block"
            done
        done
    done
    ;;
cost-model)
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

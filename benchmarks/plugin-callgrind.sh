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
source "$(dirname "$0")/callgrind-common.sh"

case "$mode" in
instructions)
    echo "| space | block | plug-in (M instr / s of audio) | zita (M instr / s of audio) | plug-in / zita |"
    echo "|---|---|---|---|---|"
    for pair in $spaces; do
        index=${pair%%:*} name=${pair#*:}
        for block in $blocks; do
            declare -A m=()
            for engine in plugin zita; do
                run --instructions "$index" 48000 "$block" $([ "$engine" = zita ] && echo zita)
                # 393216 samples at 48 kHz (countInstructions in ProcessBenchmarks.cpp).
                m[$engine]=$(echo "$(measured) * 48000 / 393216 / 1000000" | bc -l)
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
            run --callbacks "$index" 48000 "$block"
            callback_row "plugin-$name-$block" "$name" "$block"
        done
    done
    ;;
*)
    echo "usage: $0 instructions|callbacks [build folder]" >&2
    exit 2
    ;;
esac

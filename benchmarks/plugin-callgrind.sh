#!/bin/bash
# Instruction counts of the whole processBlock (48 kHz, lo-fi off and on) under callgrind, with
# zita-convolver convolving the same response at the same block as the yardstick.
#
#   benchmarks/plugin-callgrind.sh instructions [BUILD]   instructions per second of audio
#   benchmarks/plugin-callgrind.sh callbacks [BUILD]      worst and mean callback, instructions
#
# BUILD is the build folder (default build). SPACES takes "index:name" pairs, BLOCKS block sizes,
# ENGINES which of "off on zita" to count (instructions; the others show 0).
# Needs valgrind.
set -euo pipefail

mode=${1:-instructions}
build=${2:-build}
program="$build/benchmarks/tarnhollow_benchmarks"
spaces=${SPACES:-"2:Abandoned_Shipyard 21:Shoe_Box_Practice_Amp 27:Tin_Can_Telephone"}
blocks=${BLOCKS:-"64 128 256 512 1024"}
engines=${ENGINES:-"off on zita"}
source "$(dirname "$0")/callgrind-common.sh"

case "$mode" in
instructions)
    # Lo-fi off is the plug-in as it loads (no lo-fi, flutter, pre-amp or noise); on, the README's
    # settings. zita convolves the same response either way.
    echo "| space | block | plug-in, lo-fi off (M instr / s) | plug-in, lo-fi on (M instr / s) | zita (M instr / s) | off / zita | on / zita |"
    echo "|---|---|---|---|---|---|---|"
    for pair in $spaces; do
        index=${pair%%:*} name=${pair#*:}
        for block in $blocks; do
            declare -A m=([off]=0 [on]=0 [zita]=0)
            for engine in $engines; do
                run --instructions "$index" 48000 "$block" $(case $engine in zita) echo zita ;; off) echo clean ;; esac)
                # 393216 samples at 48 kHz (countInstructions in ProcessBenchmarks.cpp).
                m[$engine]=$(echo "$(measured) * 48000 / 393216 / 1000000" | bc -l)
            done
            awk -v s="$name" -v b="$block" -v off="${m[off]}" -v on="${m[on]}" -v z="${m[zita]}" 'BEGIN {
                printf "| %s | %d | %.1f | %.1f | %.1f | %.2f | %.2f |\n", s, b, off, on, z, (z > 0 ? off / z : 0), (z > 0 ? on / z : 0) }'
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

#!/usr/bin/env bash
# Configures the one build folder that the demo, the tests and developers share.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${TARNHOLLOW_BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARNHOLLOW_TESTS=ON -DTARNHOLLOW_BENCHMARKS=ON "$@" > "$build_dir.configure.log" 2>&1 \
    || { cat "$build_dir.configure.log"; exit 1; }
echo "$build_dir"

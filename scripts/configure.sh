#!/usr/bin/env bash
# Configures the one build folder that the demo, the release, the tests and developers share
# (TARNHOLLOW_BUILD_DIR, default "build"); further arguments go to CMake.
#   configure.sh demo ...   only the plug-in and the render command: needs no test package. On a
#                           machine with the test packages, a folder already configured keeps
#                           its tests, so the demo does not take them from a developer's folder.
#   configure.sh test ...   with the tests and benchmarks.
# The log goes to $build_dir.configure.log and, when configuring fails, to the standard error.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${TARNHOLLOW_BUILD_DIR:-build}
purpose=${1:-}
shift || true

case "$purpose" in
    demo)
        options=()
        if [[ ! -f $build_dir/CMakeCache.txt ]] || ! bash scripts/setup-debian.sh --installed test; then
            options=(-DTARNHOLLOW_TESTS=OFF -DTARNHOLLOW_BENCHMARKS=OFF)
        fi ;;
    test) options=(-DTARNHOLLOW_TESTS=ON -DTARNHOLLOW_BENCHMARKS=ON) ;;
    *) echo "usage: configure.sh demo|test [cmake options]" >&2; exit 2 ;;
esac

log="$build_dir.configure.log"
if ! cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release "${options[@]}" "$@" > "$log" 2>&1; then
    cat "$log" >&2
    echo "configure.sh: CMake could not configure $build_dir (log above, also in $log)" >&2
    exit 1
fi

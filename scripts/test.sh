#!/usr/bin/env bash
# Sets up, builds and runs every test but the release's (this is what CI runs). Pass ctest
# options through, e.g. -L unit.
#   test.sh release   makes the release (scripts/package.sh) and tries it on fresh Debian 13
#                     machines (the ctest label "release"; needs root, takes several minutes)
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
build_dir=${TARNHOLLOW_BUILD_DIR:-build}

selection=(-LE release)
if [[ "${1:-}" == release ]]; then
    shift
    selection=(-L release)
    bash scripts/setup-debian.sh package
fi

bash scripts/setup-debian.sh test
bash scripts/configure.sh test
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure --timeout 900 "${selection[@]}" "$@"

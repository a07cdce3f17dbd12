#!/usr/bin/env bash
# Sets up, builds and runs every test. Pass ctest options through, e.g. -L unit.
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

bash scripts/setup-debian.sh test
build_dir=$(bash scripts/configure.sh)
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
ctest --output-on-failure --timeout 900 "$@"

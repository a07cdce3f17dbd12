#!/usr/bin/env bash
# The demo's first step on a fresh machine is configuring with only the build packages installed.
# This configures the demo's build the same way, in a scratch folder, with GoogleTest and Google
# Benchmark made invisible to CMake, and then fails if anything CMake found anyway belongs to a
# package that only the tests install (scripts/setup-debian.sh --list test-only).
#   check_demo_configure.sh SCRATCH_FOLDER
set -euo pipefail
cd "$(dirname "$0")/../.."

scratch=$1
rm -rf "$scratch" "$scratch.configure.log"
trap 'rm -rf "$scratch" "$scratch.configure.log"' EXIT

if ! TARNHOLLOW_BUILD_DIR=$scratch bash scripts/configure.sh demo \
        -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON; then
    echo "FAIL: configuring the demo's build needs something the demo does not install (above)"
    exit 1
fi

mapfile -t test_only < <(bash scripts/setup-debian.sh --list test-only)
# Every file CMake found and cached, and the package each one comes from.
mapfile -t found < <(sed -n 's/^[A-Za-z0-9_.-]*:\(FILEPATH\|PATH\)=\(\/.*\)$/\2/p' "$scratch/CMakeCache.txt" | sort -u)
status=0
for path in "${found[@]}"; do
    [[ -e $path ]] || continue
    # The path itself first: a library's .so link belongs to its -dev package, its target not.
    owner=$( { dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null; } | head -n 1 | cut -d: -f1) || true
    for package in "${test_only[@]}"; do
        if [[ $owner == "$package" ]]; then
            echo "FAIL: the demo's build uses $path from $package, which only 'setup-debian.sh test' installs"
            status=1
        fi
    done
done
((status)) || echo "The demo's build configures with ${#found[@]} found files, none from a test-only package"
exit "$status"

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
is_test_only() {
    local candidate=$1 package
    for package in "${test_only[@]}"; do
        [[ $candidate == "$package" ]] && return 0
    done
    return 1
}

# The packages that hold a path, one a line (dpkg -S lists every owner of a folder that many share,
# "pkg-a:amd64, pkg-b: /usr/include").
owners_of() {
    dpkg -S "$1" 2>/dev/null | sed -n 's/^\(.*\): \/.*$/\1/p' | tr ',' '\n' | sed 's/^ *//; s/:.*$//' | sort -u
}

# Every file CMake found and cached. A path counts as taken from a test-only package only when such
# a package is all that holds it: a folder that the build's packages hold too (/usr/include, a
# shared cmake folder) would be there without the tests' set-up.
mapfile -t found < <(sed -n 's/^[A-Za-z0-9_.-]*:\(FILEPATH\|PATH\)=\(\/.*\)$/\2/p' "$scratch/CMakeCache.txt" | sort -u)
status=0
for path in "${found[@]}"; do
    [[ -e $path ]] || continue
    # The path itself first: a library's .so link belongs to its -dev package, its target not.
    mapfile -t owners < <(owners_of "$path")
    ((${#owners[@]})) || mapfile -t owners < <(owners_of "$(realpath "$path")")
    ((${#owners[@]})) || continue

    only_test=1
    for owner in "${owners[@]}"; do
        is_test_only "$owner" || { only_test=0; break; }
    done

    if ((only_test)); then
        echo "FAIL: the demo's build uses $path from ${owners[*]}, which only 'setup-debian.sh test' installs"
        status=1
    fi
done
((status)) || echo "The demo's build configures with ${#found[@]} found files, none from a test-only package"
exit "$status"

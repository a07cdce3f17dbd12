#!/usr/bin/env bash
# Sets up, builds and runs every test but the release's (this is what CI runs). Pass ctest
# options through, e.g. -L unit.
#
#   test.sh release    makes the release (scripts/package.sh) and tries it on fresh Debian 13
#                      machines (the ctest label "release"; needs root, takes several minutes)
#   test.sh debian13 [ctest options]   the same as CI on a fresh Debian 13: a new machine from
#                                      debian-chroot.sh's cached minbase tree, the current commit
#                                      cloned into it, and both README commands run there, the demo
#                                      first (needs root; the machine stays for a look when either
#                                      fails)
set -euo pipefail
cd "$(dirname "$0")/.."

# The whole of it is read before it runs, so editing this file meanwhile cannot change a running
# check (bash reads a script as it goes).
on_fresh_debian() {
    local release=$1
    shift
    local root=${TARNHOLLOW_CHROOT_ROOT:-/var/tmp/tarnhollow-chroots}
    local dir="$root/test-$release-$$" commit
    commit=$(git rev-parse HEAD)
    [[ -z $(git status --porcelain --untracked-files=no) ]] \
        || echo "test.sh: uncommitted changes are not tested; testing $commit" >&2

    bash scripts/debian-chroot.sh make "$release" "$dir"
    git clone -q --no-hardlinks . "$dir/root/tarnhollow"
    git -C "$dir/root/tarnhollow" checkout -q --detach "$commit"

    # The compiler cache and the downloaded packages outlive the machine, so a rerun is fast; the
    # packages are still installed from nothing.
    local cache=${TARNHOLLOW_CHROOT_CACHE:-/var/cache/tarnhollow-chroots}
    local status=0
    TARNHOLLOW_CHROOT_BINDS="/var/cache/tarnhollow-ccache-$release:/root/.cache/ccache $cache/apt-$release:/var/cache/apt/archives" \
        bash scripts/debian-chroot.sh run "$dir" bash -c 'cd /root/tarnhollow && bash scripts/demo.sh && bash scripts/test.sh "$@"' \
        test.sh "$@" || status=$?

    if ((status == 0)); then
        bash scripts/debian-chroot.sh remove "$dir"
        echo "test.sh: Debian $release passed at $commit"
    else
        echo "test.sh: Debian $release failed at $commit; the machine is $dir" \
             "(bash scripts/debian-chroot.sh remove $dir when done)" >&2
    fi
    return "$status"
}

case "${1:-}" in
    debian13) shift; on_fresh_debian trixie "$@"; exit $? ;;
esac

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
build_dir=${TARNHOLLOW_BUILD_DIR:-build}

selection=(-LE release)
if [[ "${1:-}" == release ]]; then
    shift
    selection=(-L release)
    bash scripts/setup-debian.sh package
elif [[ "${1:-}" == -LE && -n "${2:-}" ]]; then
    # ctest heeds one -LE only: the caller's exclusion joins the release's.
    selection=(-LE "release|$2")
    shift 2
fi

bash scripts/setup-debian.sh test
bash scripts/configure.sh test
cmake --build "$build_dir" -j "$(nproc)"
cd "$build_dir"
status=0
ctest --output-on-failure --timeout 900 "${selection[@]}" "$@" || status=$?
# A long run's log is often read from its end only: the end of each failed test's output again.
if [[ $status != 0 ]]; then
    /usr/bin/python3 "$OLDPWD/scripts/failed_tails.py" Testing/Temporary/LastTest.log || true
fi
exit "$status"

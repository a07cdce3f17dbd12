#!/usr/bin/env bash
# Fresh Debian machines for the checks that must start from nothing (the README's commands on
# Debian 12 and 13, the release installed where no compiler or FFTW is).
#
#   debian-chroot.sh make RELEASE DIR   DIR becomes a new minbase Debian RELEASE (bookworm, trixie)
#   debian-chroot.sh run DIR CMD...     runs CMD as root inside DIR, with /proc, /sys and /dev
#                                       mounted only while it runs, and with each HOST:GUEST pair of
#                                       TARNHOLLOW_CHROOT_BINDS (directories; GUEST inside DIR)
#                                       bound likewise (a compiler or package cache kept outside)
#   debian-chroot.sh remove DIR         unmounts whatever is left and deletes DIR
#
# debootstrap takes minutes, so the pristine tree of each release is kept as a tarball outside the
# checkout (TARNHOLLOW_CHROOT_CACHE, default /var/cache/tarnhollow-chroots) and unpacked for every
# new machine. The tarball is made straight after debootstrap, before anything is mounted in it.
# Needs root.
set -euo pipefail

cache_dir=${TARNHOLLOW_CHROOT_CACHE:-/var/cache/tarnhollow-chroots}

die() { echo "debian-chroot.sh: $*" >&2; exit 1; }

# The archive this machine's apt uses (TARNHOLLOW_DEBIAN_MIRROR overrides it).
source "$(dirname "${BASH_SOURCE[0]}")/apt-archive.sh"
mirror=${TARNHOLLOW_DEBIAN_MIRROR:-$(debian_archive)} || true
[[ -n $mirror ]] || die "no Debian archive in this machine's apt sources; set TARNHOLLOW_DEBIAN_MIRROR"

[[ $(id -u) -eq 0 ]] || die "needs root (debootstrap and chroot)"

ensure_debootstrap() {
    command -v debootstrap > /dev/null && return
    DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap > /dev/null \
        || { apt-get update -q > /dev/null && DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends debootstrap > /dev/null; } \
        || die "could not install debootstrap"
}

is_mounted() { mountpoint -q "$1" 2>/dev/null; }

# Every mount point at or under DIR, deepest first.
mounts_under() {
    local dir
    dir=$(realpath "$1")
    awk -v d="$dir" '$2 == d || index($2, d "/") == 1 { print $2 }' /proc/self/mounts | sort -r
}

unmount_all() {
    # A lazy unmount as a last resort for a process that still holds a file.
    local m
    while read -r m; do
        [[ -n $m ]] || continue
        umount "$m" 2>/dev/null || umount -l "$m"
    done < <(mounts_under "$1")
}

pristine() {
    local release=$1 tarball="$cache_dir/$1-minbase.tar"
    if [[ ! -s $tarball ]]; then
        ensure_debootstrap
        mkdir -p "$cache_dir"
        local tmp
        tmp=$(mktemp -d "$cache_dir/$release.XXXXXX")
        # The tree's root as a system's is: mktemp's 700 would keep every user but root out.
        chmod 755 "$tmp"
        echo "debian-chroot.sh: debootstrap $release (once; cached in $tarball)" >&2
        debootstrap --variant=minbase "$release" "$tmp" "$mirror" > "$tmp.log" 2>&1 \
            || { tail -20 "$tmp.log" >&2; rm -rf "$tmp"; die "debootstrap $release failed (log: $tmp.log)"; }
        tar -C "$tmp" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
        rm -rf "$tmp" "$tmp.log"
    fi
    echo "$tarball"
}

cmd_make() {
    local release=$1 dir=$2
    [[ ! -e $dir ]] || die "$dir exists; remove it first"
    local tarball
    tarball=$(pristine "$release")
    mkdir -p "$dir"
    tar -C "$dir" -xf "$tarball"
    # Tarballs cached before the tree's root was made 755 carry mktemp's 700 for it.
    chmod 755 "$dir"
    cp /etc/resolv.conf "$dir/etc/resolv.conf" 2>/dev/null || true
}

cmd_run() {
    local dir=$1
    shift
    [[ -d $dir/etc ]] || die "$dir is not a chroot"
    # Expanded now: the function's locals are gone by the time the shell exits.
    trap "unmount_all $(printf '%q' "$dir")" EXIT
    is_mounted "$dir/proc" || mount -t proc proc "$dir/proc"
    is_mounted "$dir/sys" || mount -t sysfs sys "$dir/sys"
    is_mounted "$dir/dev" || mount --bind /dev "$dir/dev"
    is_mounted "$dir/dev/pts" || mount --bind /dev/pts "$dir/dev/pts"
    local pair
    for pair in ${TARNHOLLOW_CHROOT_BINDS:-}; do
        mkdir -p "${pair%%:*}" "$dir/${pair#*:}"
        is_mounted "$dir/${pair#*:}" || mount --bind "${pair%%:*}" "$dir/${pair#*:}"
    done
    chroot "$dir" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
        LANG=C.UTF-8 TERM="${TERM:-dumb}" "$@"
}

cmd_remove() {
    local dir=$1
    [[ -e $dir ]] || return 0
    unmount_all "$dir"
    # A bound cache on the same file system would not stop rm --one-file-system.
    [[ -z $(mounts_under "$dir") ]] || die "$(mounts_under "$dir" | head -1) is still mounted; not deleting"
    rm -rf --one-file-system "$dir"
}

case "${1:-}" in
    make) [[ $# -eq 3 ]] || die "usage: make RELEASE DIR"; cmd_make "$2" "$3" ;;
    run) [[ $# -ge 3 ]] || die "usage: run DIR CMD..."; shift; cmd_run "$@" ;;
    remove) [[ $# -eq 2 ]] || die "usage: remove DIR"; cmd_remove "$2" ;;
    *) die "usage: make RELEASE DIR | run DIR CMD... | remove DIR" ;;
esac

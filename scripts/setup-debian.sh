#!/usr/bin/env bash
# Installs what Tarnhollow needs on Debian 12 or 13 (every package has
# the same name in both), by purpose:
#   setup-debian.sh            building and installing the plug-in (what scripts/demo.sh needs)
#   setup-debian.sh test       that, and what the tests and benchmarks need
#   setup-debian.sh package    that, and what scripts/package.sh needs to make a release
#   setup-debian.sh arm64      that, and the cross compiler, the arm64 libraries and qemu that
#                              cross-building for arm64 and running its tests need
#   setup-debian.sh --list test-only   prints the packages only the tests need, one a line
#   setup-debian.sh --installed test   succeeds when everything the tests need is installed
# Safe to run again: apt skips what is already there.
set -euo pipefail

# The shipped binaries carry FFTW, libpng, libjpeg, zlib and brotli inside them, so their static
# archives (in the -dev packages) are build packages too.
build_packages=(
    cmake ninja-build g++ ccache pkg-config
    juce-modules-source libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libasound2-dev
    libjack-jackd2-dev lv2-dev liblilv-dev libfftw3-dev dpf-source
    libpng-dev libjpeg-dev zlib1g-dev libbrotli-dev
)

test_packages=(
    libgtest-dev libbenchmark-dev libzita-convolver-dev
    xvfb xauth x11-utils imagemagick
    python3-numpy python3-scipy python3-pil python3-matplotlib
    fonts-manrope fonts-dejavu-core povray povray-includes optipng
    lilv-utils jackd2 libxtst-dev jalv libqt5x11extras5 xdotool valgrind xsettingsd
)

# Installed for the tests where the release has them (Debian 13; not Debian 12): other projects'
# CLAP plug-ins that the CLAP tests hold our own CLAP host against. Without them those tests skip.
optional_test_packages=(dragonfly-reverb-clap)

package_packages=(dpkg-dev lintian python3-pil)

# Cross-building for arm64 (64-bit Raspberry Pi and the like) on x86-64: the cross compiler, the
# same libraries as above for arm64 (Debian's multiarch puts them beside the host's), and qemu to
# run the arm64 test programs. JUCE's build tool and the headers-only packages stay the host's.
arm64_packages=(crossbuild-essential-arm64 qemu-user)
arm64_libraries=(
    libfftw3-dev libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libasound2-dev
    libjack-jackd2-dev liblilv-dev libpng-dev libjpeg-dev zlib1g-dev libbrotli-dev
    libgtest-dev
)

die() { echo "setup-debian.sh: $*" >&2; exit 1; }

is_installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

packages=("${build_packages[@]}")
case "${1:-}" in
    "") ;;
    test) packages+=("${test_packages[@]}") ;;
    package) packages+=("${package_packages[@]}") ;;
    arm64)
        packages+=("${package_packages[@]}" "${arm64_packages[@]}")
        for p in "${arm64_libraries[@]}"; do packages+=("$p:arm64"); done ;;
    --list)
        [[ "${2:-}" == test-only ]] || die "usage: --list test-only"
        printf '%s\n' "${test_packages[@]}"
        exit 0 ;;
    --installed)
        [[ "${2:-}" == test ]] || die "usage: --installed test"
        for p in "${build_packages[@]}" "${test_packages[@]}"; do is_installed "$p" || exit 1; done
        exit 0 ;;
    *) die "unknown purpose '$1' (none, test, package or arm64)" ;;
esac

missing=()
for p in "${packages[@]}"; do
    is_installed "$p" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        command -v sudo > /dev/null || die "not root and no sudo: install as root: ${missing[*]}"
        sudo_cmd=(sudo)
    fi
    # apt offers the :arm64 packages only once dpkg accepts the architecture.
    if [[ ${1:-} == arm64 ]] && ! dpkg --print-foreign-architectures | grep -qx arm64; then
        "${sudo_cmd[@]}" dpkg --add-architecture arm64 || die "dpkg could not add the arm64 architecture"
    fi
    echo "setup-debian.sh: installing ${missing[*]}" >&2
    "${sudo_cmd[@]}" apt-get update || die "apt-get update failed (network or sources.list?)"
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}" \
        || die "apt-get could not install: ${missing[*]}"
fi

if [[ ${1:-} == test ]]; then
    for p in "${optional_test_packages[@]}"; do
        is_installed "$p" && continue
        apt-cache policy "$p" 2> /dev/null | grep -q 'Candidate: [^(]' || continue
        sudo_cmd=()
        [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
        DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "$p" \
            || die "apt-get could not install: $p"
    done
fi

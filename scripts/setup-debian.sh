#!/usr/bin/env bash
# Installs what building (and, with "test", testing) Tarnhollow needs on Debian 12 or 13 (every
# package has the same name in both).
# Safe to run again: apt skips what is already there.
set -euo pipefail

build_packages=(
    cmake ninja-build g++ ccache pkg-config
    juce-modules-source libfreetype-dev libfontconfig1-dev
    libx11-dev libxrandr-dev libxinerama-dev libxcursor-dev libxext-dev libasound2-dev
    libjack-jackd2-dev lv2-dev liblilv-dev libfftw3-dev
)

test_packages=(
    libgtest-dev libbenchmark-dev libzita-convolver-dev
    xvfb xauth x11-utils imagemagick
    python3-numpy python3-scipy python3-pil python3-matplotlib
    fonts-manrope fonts-dejavu-core povray povray-includes optipng
    lilv-utils jackd2 libxtst-dev jalv libqt5x11extras5 xdotool
)

packages=("${build_packages[@]}")
if [[ "${1:-}" == "test" ]]; then
    packages+=("${test_packages[@]}")
fi

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    export DEBIAN_FRONTEND=noninteractive
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi

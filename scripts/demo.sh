#!/usr/bin/env bash
# Sets up, builds, installs the VST3 bundle to ~/.vst3/Tarnhollow.vst3 and renders a demo
# through the installed plug-in (written to out/tarnhollow-demo.wav).
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

bash scripts/setup-debian.sh
build_dir=$(bash scripts/configure.sh)
cmake --build "$build_dir" --target Tarnhollow_VST3 tarnhollow-render -j "$(nproc)"

# Replace, not overlay, an earlier install.
rm -rf "$HOME/.vst3/Tarnhollow.vst3"
cmake --install "$build_dir" --prefix "$HOME" --component vst3 > /dev/null
echo "Installed $HOME/.vst3/Tarnhollow.vst3"
echo

render="$build_dir/tools/render/tarnhollow-render"
"$render" --info --plugin "$HOME/.vst3/Tarnhollow.vst3"
echo

mkdir -p out
"$render" --plugin "$HOME/.vst3/Tarnhollow.vst3" --space "Glacier Cathedral" --set reverb=45 \
    --out out/tarnhollow-demo.wav

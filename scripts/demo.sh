#!/usr/bin/env bash
# Sets up, builds and installs all four formats where hosts and shells look for them:
#   ~/.vst3/Tarnhollow.vst3 (its presets in ~/.vst3/presets/Fenwrack/Tarnhollow),
#   ~/.lv2/Tarnhollow.lv2 (its presets inside), ~/.clap/Tarnhollow.clap and
#   ~/.local/bin/tarnhollow (standalone),
# then renders a demo through the installed VST3, LV2 and CLAP plug-ins (out/tarnhollow-demo*.wav).
# Needs only the build packages (scripts/setup-debian.sh), not the tests' ones.
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
build_dir=${TARNHOLLOW_BUILD_DIR:-build}

# Every step says what failed; the tools' own messages stay above it.
step() {
    local what=$1
    shift
    "$@" || {
        local status=$?
        echo "demo.sh: $what failed (exit status $status; its messages are above)" >&2
        exit "$status"
    }
}

step "installing the build packages" bash scripts/setup-debian.sh
step "configuring $build_dir" bash scripts/configure.sh demo
step "building" cmake --build "$build_dir" \
    --target Tarnhollow_VST3 Tarnhollow_LV2 Tarnhollow_CLAP Tarnhollow_Standalone tarnhollow-render -j "$(nproc)"

# Replace, not overlay, an earlier install.
step "removing an earlier install" bash scripts/uninstall.sh > /dev/null
for component in vst3 lv2 clap standalone; do
    step "installing the $component component" \
        cmake --install "$build_dir" --prefix "$HOME" --component "$component" > /dev/null
done
echo "Installed $HOME/.vst3/Tarnhollow.vst3"
echo "Installed the factory presets in $HOME/.vst3/presets/Fenwrack/Tarnhollow"
echo "Installed $HOME/.lv2/Tarnhollow.lv2"
echo "Installed $HOME/.clap/Tarnhollow.clap"
echo "Installed $HOME/.local/bin/tarnhollow (and a menu entry in ~/.local/share/applications)"
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "Note: $HOME/.local/bin is not on your PATH yet; log in again or add it to run 'tarnhollow'." ;;
esac
echo

render="$build_dir/tools/render/tarnhollow-render"
step "asking the installed VST3 plug-in" "$render" --info --plugin "$HOME/.vst3/Tarnhollow.vst3"
echo
step "asking the installed LV2 plug-in" "$render" --info --plugin "$HOME/.lv2/Tarnhollow.lv2"
echo
step "asking the installed CLAP plug-in" "$render" --info --plugin "$HOME/.clap/Tarnhollow.clap"
echo

mkdir -p out
step "rendering through the VST3 plug-in" \
    "$render" --plugin "$HOME/.vst3/Tarnhollow.vst3" --space "Glacier Cathedral" --set reverb=45 \
    --out out/tarnhollow-demo.wav
step "rendering through the LV2 plug-in" \
    "$render" --plugin "$HOME/.lv2/Tarnhollow.lv2" --space "Glass Vase" --set reverb=60 --set lofi=30 \
    --out out/tarnhollow-demo-lv2.wav
step "rendering through the CLAP plug-in" \
    "$render" --plugin "$HOME/.clap/Tarnhollow.clap" --space "Brick Alleyway" --set reverb=55 --set flutter=20 \
    --out out/tarnhollow-demo-clap.wav
step "rendering an installed factory preset" \
    "$render" --plugin "$HOME/.vst3/Tarnhollow.vst3" \
    --preset "$HOME/.vst3/presets/Fenwrack/Tarnhollow/Tape-Worn Cathedral.vstpreset" \
    --out out/tarnhollow-demo-preset.wav

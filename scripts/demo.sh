#!/usr/bin/env bash
# Sets up, builds and installs all three formats where hosts and shells look for them:
#   ~/.vst3/Tarnhollow.vst3, ~/.lv2/Tarnhollow.lv2 and ~/.local/bin/tarnhollow (standalone),
# then renders a demo through the installed VST3 and LV2 plug-ins (out/tarnhollow-demo*.wav).
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

bash scripts/setup-debian.sh
build_dir=$(bash scripts/configure.sh)
cmake --build "$build_dir" --target Tarnhollow_VST3 Tarnhollow_LV2 Tarnhollow_Standalone tarnhollow-render \
    -j "$(nproc)"

# Replace, not overlay, an earlier install.
bash scripts/uninstall.sh > /dev/null
for component in vst3 lv2 standalone; do
    cmake --install "$build_dir" --prefix "$HOME" --component "$component" > /dev/null
done
echo "Installed $HOME/.vst3/Tarnhollow.vst3"
echo "Installed $HOME/.lv2/Tarnhollow.lv2"
echo "Installed $HOME/.local/bin/tarnhollow (and a menu entry in ~/.local/share/applications)"
case ":$PATH:" in
    *":$HOME/.local/bin:"*) ;;
    *) echo "Note: $HOME/.local/bin is not on your PATH yet; log in again or add it to run 'tarnhollow'." ;;
esac
echo

render="$build_dir/tools/render/tarnhollow-render"
"$render" --info --plugin "$HOME/.vst3/Tarnhollow.vst3"
echo
"$render" --info --plugin "$HOME/.lv2/Tarnhollow.lv2"
echo

mkdir -p out
"$render" --plugin "$HOME/.vst3/Tarnhollow.vst3" --space "Glacier Cathedral" --set reverb=45 \
    --out out/tarnhollow-demo.wav
"$render" --plugin "$HOME/.lv2/Tarnhollow.lv2" --space "Glass Vase" --set reverb=60 --set lofi=30 \
    --out out/tarnhollow-demo-lv2.wav

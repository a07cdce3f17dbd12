#!/usr/bin/env bash
# Removes what scripts/demo.sh installed. Saved settings of the standalone application
# (~/.config/Tarnhollow.settings) are kept; delete that file too for a clean slate. Presets that a
# host saved for you in ~/.vst3/presets/Fenwrack/Tarnhollow are kept too: only the factory presets
# (those the build folder holds) are removed.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${TARNHOLLOW_BUILD_DIR:-build}
presets_dir=$HOME/.vst3/presets/Fenwrack/Tarnhollow

factory_presets=()
for preset in "$build_dir"/Tarnhollow_artefacts/*/VST3-presets/*.vstpreset; do
    [[ -e $preset ]] && factory_presets+=("$presets_dir/$(basename "$preset")")
done

for path in "$HOME/.vst3/Tarnhollow.vst3" "$HOME/.lv2/Tarnhollow.lv2" "$HOME/.clap/Tarnhollow.clap" \
            "$HOME/.local/bin/tarnhollow" \
            "$HOME/.local/share/applications/tarnhollow.desktop" \
            "$HOME/.local/share/icons/hicolor/256x256/apps/tarnhollow.png" \
            "$HOME/.local/share/man/man1/tarnhollow.1" "${factory_presets[@]}"; do
    if [[ -e "$path" ]]; then
        rm -rf -- "$path"
        echo "Removed $path"
    fi
done
rmdir -- "$presets_dir" "$(dirname "$presets_dir")" 2>/dev/null || true

#!/usr/bin/env bash
# Removes what scripts/demo.sh installed. Saved settings of the standalone application
# (~/.config/Tarnhollow.settings) are kept; delete that file too for a clean slate.
set -euo pipefail

for path in "$HOME/.vst3/Tarnhollow.vst3" "$HOME/.lv2/Tarnhollow.lv2" "$HOME/.local/bin/tarnhollow" \
            "$HOME/.local/share/applications/tarnhollow.desktop" \
            "$HOME/.local/share/icons/hicolor/256x256/apps/tarnhollow.png" \
            "$HOME/.local/share/man/man1/tarnhollow.1"; do
    if [[ -e "$path" ]]; then
        rm -rf -- "$path"
        echo "Removed $path"
    fi
done

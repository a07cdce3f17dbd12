#!/usr/bin/env bash
# The factory presets where each install puts them, and a user's own presets beside them left alone:
#   check_presets_install.sh BUILD SCRATCH
# installs the vst3 component in the three layouts (as the demo, the Debian package and the release
# archive do), then runs the archive's install.sh for a scratch HOME, twice, and --uninstall.
set -euo pipefail

build=$(realpath "$1") scratch=$(realpath -m "$2")
repo=$(cd "$(dirname "$0")/../.." && pwd)
fail() { echo "FAIL: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch"
mapfile -t expected < <(cd "$build"/Tarnhollow_artefacts/*/VST3-presets && ls -1 -- *.vstpreset)
((${#expected[@]} >= 12)) || fail "the build holds ${#expected[@]} VST3 presets, not at least 12"

# The folder holds exactly the build's presets.
same_presets() {
    local folder=$1 what=$2
    [[ -d $folder ]] || fail "$what: no folder $folder"
    local found
    found=$(cd "$folder" && ls -1 -- *.vstpreset 2>/dev/null || true)
    [[ $found == "$(printf '%s\n' "${expected[@]}")" ]] \
        || fail "$what: $folder holds [$found], not the build's ${#expected[@]} presets"
}

for case in "home|.vst3/presets/Fenwrack/Tarnhollow" "system|share/vst3/presets/Fenwrack/Tarnhollow" \
            "archive|vst3-presets"; do
    layout=${case%%|*} folder=${case#*|}
    TARNHOLLOW_INSTALL_LAYOUT=$layout cmake --install "$build" --prefix "$scratch/$layout" --component vst3 \
        > /dev/null || fail "cmake --install ($layout) failed"
    same_presets "$scratch/$layout/$folder" "the $layout layout"
done

# The release archive's installer, for a user whose host already saved a preset of theirs. It
# refuses root, so as root (CI) it runs as the user nobody, from a temporary folder open to it.
user_scratch=$(mktemp -d)
trap 'rm -rf "$user_scratch"' EXIT
chmod 755 "$user_scratch"
release="$user_scratch/archive"
mkdir -p "$release"
cp -R "$scratch/archive/." "$release/"
for component in lv2 clap standalone; do
    TARNHOLLOW_INSTALL_LAYOUT=archive cmake --install "$build" --prefix "$release" --component $component > /dev/null
done
cp "$repo/packaging/archive/install.sh" "$release/"
chmod -R a+rX "$release"
home="$user_scratch/home"
presets="$home/.vst3/presets/Fenwrack/Tarnhollow"
mkdir -p "$presets"
echo "mine" > "$presets/My Vocal.vstpreset"
as_user=()
if (($(id -u) == 0)); then
    chown -R 65534:65534 "$home"
    as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
fi
install_sh() { "${as_user[@]}" env HOME="$home" PATH=/usr/bin:/bin bash "$release/install.sh" "$@"; }

install_sh > "$scratch/install.log" || fail "install.sh failed"
install_sh > "$scratch/install.log" || fail "install.sh failed a second time"
grep -q "Installed ${#expected[@]} presets in $presets" "$scratch/install.log" || fail "install.sh did not say where the presets went"
for preset in "${expected[@]}"; do
    cmp -s "$release/vst3-presets/$preset" "$presets/$preset" || fail "install.sh did not install $preset"
done
[[ $(cat "$presets/My Vocal.vstpreset") == mine ]] || fail "install.sh touched the user's own preset"

install_sh --uninstall > "$scratch/uninstall.log" || fail "--uninstall failed"
left=$(cd "$presets" && ls -1)
[[ $left == "My Vocal.vstpreset" ]] || fail "--uninstall left [$left] in $presets, not just the user's preset"
rm "$presets/My Vocal.vstpreset"
install_sh > /dev/null
install_sh --uninstall > /dev/null
[[ ! -e $home/.vst3/presets/Fenwrack ]] || fail "--uninstall left the empty preset folders behind"
echo "presets install to every layout's folder; the user's own are kept"

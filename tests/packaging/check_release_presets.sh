#!/usr/bin/env bash
# The made release holds the factory presets where its installs expect them:
#   check_release_presets.sh DIST BUILD
# the archive in <top>/vst3-presets (install.sh copies them on), the .deb in
# /usr/share/vst3/presets/Fenwrack/Tarnhollow (where VST3 hosts look for system-wide presets).
set -euo pipefail

dist=$(realpath "$1") build=$(realpath "$2")
fail() { echo "FAIL: $*" >&2; exit 1; }

archive=$(ls "$dist"/Tarnhollow-*-linux-x86_64.tar.gz 2>/dev/null | head -n 1)
deb=$(ls "$dist"/tarnhollow_*_amd64.deb 2>/dev/null | head -n 1)
[[ -f $archive && -f $deb ]] || fail "no release in $dist (scripts/package.sh makes it)"
expected=$(cd "$build"/Tarnhollow_artefacts/*/VST3-presets && ls -1 -- *.vstpreset)
[[ -n $expected ]] || fail "the build holds no VST3 presets"

top=$(basename "$archive" .tar.gz)
in_archive=$(tar -tzf "$archive" | sed -n "s|^$top/vst3-presets/\(.*\.vstpreset\)$|\1|p" | sort)
[[ $in_archive == "$(sort <<< "$expected")" ]] || fail "the archive's vst3-presets/ holds [$in_archive]"

in_deb=$(dpkg-deb -c "$deb" | sed -n 's|.* \./usr/share/vst3/presets/Fenwrack/Tarnhollow/\(.*\.vstpreset\)$|\1|p' | sort)
[[ $in_deb == "$(sort <<< "$expected")" ]] || fail "the package's /usr/share/vst3/presets/Fenwrack/Tarnhollow holds [$in_deb]"
echo "the archive and the package hold the $(wc -l <<< "$expected") factory presets"

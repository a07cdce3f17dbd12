#!/usr/bin/env bash
# Tries the release where users are: a fresh Debian 13 machine with a desktop's runtime libraries
# and lilv-utils, but no FFTW, no compiler and no -dev package, and with users of its own.
#   try_release.sh archive DIST BUILD PROBE CLAP_PROBE
#                                             a user unpacks the archive and runs install.sh
#                                             (twice); renders through the installed LV2 with
#                                             lv2apply and through the installed CLAP with
#                                             CLAP_PROBE, loads the VST3 module, finds its presets;
#                                             then install.sh's cases (release_install_cases.sh):
#                                             --system, umasks, failures halfway, root, sh, a home
#                                             with a space, presets of the user's, --uninstall
#   try_release.sh deb DIST BUILD PROBE CLAP_PROBE
#                                             apt installs the .deb, finds the LV2 in /usr/lib/lv2
#                                             with lv2ls, renders (LV2, and the CLAP in
#                                             /usr/lib/clap), loads the VST3 module, finds
#                                             its presets in /usr/share/vst3/presets; then the
#                                             archive beside the package and switching between
#                                             them, and lintian's every tag (pedantic ones too)
# Each render must sound as the same render through BUILD's LV2 bundle (or CLAP) does on this
# machine. The standalone application is run with no display in both. PROBE is the built
# vst3_probe, CLAP_PROBE the built clap_probe. Needs root; machines go under TARNHOLLOW_CHROOTS.
set -euo pipefail

kind=$1 dist=$(realpath "$2") build=$(realpath "$3") probe=$(realpath "$4") clap_probe=$(realpath "$5")
here=$(cd "$(dirname "$0")" && pwd)
repo=$(cd "$here/../.." && pwd)
uri=https://fenwrack.example/plugins/tarnhollow
machine=${TARNHOLLOW_CHROOTS:-/var/tmp/tarnhollow-chroots}/release-$kind
settings=(-c space 26 -c reverb 70 -c lofi 30 -c predelay 35)

fail() { echo "FAIL: $*" >&2; exit 1; }
in_machine() { bash "$repo/scripts/debian-chroot.sh" run "$machine" "$@"; }

scratch=$(mktemp -d)
cleanup() {
    bash "$repo/scripts/debian-chroot.sh" remove "$machine"
    rm -rf "$scratch"
}
trap cleanup EXIT

archive=$(ls "$dist"/Tarnhollow-*-linux-x86_64.tar.gz 2>/dev/null | head -n 1)
deb=$(ls "$dist"/tarnhollow_*_amd64.deb 2>/dev/null | head -n 1)
[[ -f $archive && -f $deb ]] || fail "no release in $dist (scripts/package.sh makes it)"
(cd "$dist" && sha256sum --quiet -c SHA256SUMS) || fail "the release does not match its SHA256SUMS"

# Two seconds of a seeded noise burst and a decaying chord, stereo, 48 kHz, 32-bit float.
/usr/bin/python3 - "$scratch/dry.wav" <<'PY'
import sys
import numpy as np
from scipy.io import wavfile
rate = 48000
t = np.arange(2 * rate) / rate
rng = np.random.default_rng(21)
burst = np.where(t < 0.05, rng.standard_normal(t.size) * 0.3, 0.0)
chord = sum(np.sin(2 * np.pi * f * t) for f in (220.0, 277.2, 329.6)) * 0.15 * np.exp(-4 * t) * (t > 0.5)
wavfile.write(sys.argv[1], rate, np.stack([burst + chord, 0.8 * burst + chord], axis=1).astype(np.float32))
PY
LV2_PATH="$build/Tarnhollow_artefacts/Release/LV2" \
    lv2apply -i "$scratch/dry.wav" -o "$scratch/reference.wav" "${settings[@]}" "$uri" \
    || fail "the reference render on this machine failed"
"$clap_probe" "$build/Tarnhollow_artefacts/Release/CLAP/Tarnhollow.clap" "$scratch/reference-clap.wav" > /dev/null \
    || fail "the reference render through the CLAP on this machine failed"

bash "$repo/scripts/debian-chroot.sh" remove "$machine"
bash "$repo/scripts/debian-chroot.sh" make trixie "$machine"
echo "== a desktop's runtime libraries on fresh Debian 13"
in_machine bash -c 'export DEBIAN_FRONTEND=noninteractive; apt-get update -q > /dev/null &&
    apt-get install -y -q --no-install-recommends lilv-utils libfreetype6 libfontconfig1 \
        libx11-6 libxext6 libxrandr2 libxinerama1 libxcursor1 libasound2t64 \
        desktop-file-utils libglib2.0-bin > /var/log/desktop-install.log' \
    || { tail -20 "$machine/var/log/desktop-install.log"; fail "could not install the desktop libraries"; }
cp "$scratch/dry.wav" "$machine/root/dry.wav"
cp "$probe" "$machine/root/vst3_probe"
cp "$clap_probe" "$machine/root/clap_probe"
cp "$here/release_install_cases.sh" "$machine/root/"
# Where every user of the machine can read the archive.
mkdir -p "$machine/srv/release"
cp "$archive" "$machine/srv/release/"
chmod -R a+rX "$machine/srv/release"
cases() {
    in_machine bash /root/release_install_cases.sh "/srv/release/$(basename "$archive")" "$@" \
        || fail "install.sh or the standalone application did not behave (above)"
}

# Nothing of the build machine's may be there for the release to lean on.
absent=$(in_machine dpkg-query -W -f='${Package}\n' | grep -E -- '-dev$|^libfftw3|^(gcc|g\+\+|cpp|clang)(-[0-9]+)?$' || true)
[[ -z $absent ]] || fail "the test machine is not bare, it has: $absent"

check_loads() {
    local module=$1 program=$2
    in_machine /root/vst3_probe "$module" || fail "the VST3 module does not load on Debian 13"
    local missing
    missing=$(in_machine ldd "$program") || fail "ldd $program failed"
    missing=$(grep "not found" <<< "$missing" || true)
    [[ -z $missing ]] || fail "the standalone application lacks: $missing"
}

# The factory presets in the folder where VST3 hosts look, as many as the build made.
check_presets() {
    local folder=$1 expected found
    expected=$(ls "$build"/Tarnhollow_artefacts/*/VST3-presets/*.vstpreset | wc -l)
    found=$(ls "$machine$folder"/*.vstpreset 2>/dev/null | wc -l)
    ((found == expected && found > 0)) || fail "$folder holds $found VST3 presets, not the $expected the build made"
}

# LV2_PATH: where the plug-in is, for an install in a user's home.
render() {
    in_machine env ${1:+LV2_PATH=$1} lv2apply -i /root/dry.wav -o /root/wet.wav "${settings[@]}" "$uri" \
        || fail "lv2apply could not render through the installed LV2 plug-in"
    /usr/bin/python3 "$here/compare_renders.py" "$scratch/reference.wav" "$machine/root/wet.wav"
}

# The CLAP where install.sh or the package put it, played as a host exports through it.
render_clap() {
    in_machine /root/clap_probe "$1" /root/wet-clap.wav || fail "the installed CLAP ($1) did not play on Debian 13"
    /usr/bin/python3 "$here/compare_renders.py" "$scratch/reference-clap.wav" "$machine/root/wet-clap.wav"
}

case "$kind" in
    archive)
        # carol, the machine's first user, installs it for herself.
        cases first_install
        check_loads /home/carol/.vst3/Tarnhollow.vst3/Contents/x86_64-linux/Tarnhollow.so /home/carol/.local/bin/tarnhollow
        check_presets /home/carol/.vst3/presets/Fenwrack/Tarnhollow
        render /home/carol/.lv2
        render_clap /home/carol/.clap/Tarnhollow.clap
        cases standalone_without_display system_install_umask user_install_umask lv2_folder_is_a_file \
            full_disk failed_copy_keeps_earlier_install root_without_system home_with_space_and_uninstall \
            sh_and_help user_preset_under_factory_name ;;
    deb)
        cp "$deb" "$machine/root/"
        in_machine bash -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -q /root/$(basename "$deb")" \
            || fail "apt could not install the package"
        # Whole outputs first: grep -q leaving early would break the pipe under pipefail.
        listed=$(in_machine lv2ls) || fail "lv2ls failed"
        grep -qx "$uri" <<< "$listed" || fail "lv2ls does not list $uri"
        info=$(in_machine lv2info "$uri") || fail "lv2info $uri failed"
        grep -q "/usr/lib/lv2/Tarnhollow.lv2" <<< "$info" \
            || fail "the LV2 plug-in lv2ls found is not the one in /usr/lib/lv2: $(grep -i bundle <<< "$info")"
        check_loads /usr/lib/vst3/Tarnhollow.vst3/Contents/x86_64-linux/Tarnhollow.so /usr/bin/tarnhollow
        check_presets /usr/share/vst3/presets/Fenwrack/Tarnhollow
        render
        render_clap /usr/lib/clap/Tarnhollow.clap
        cases package_standalone_without_display package_and_archive

        # Every tag lintian has, pedantic and informational ones too: each mended or overridden with
        # its reason (packaging/debian/lintian-overrides), and those once found here mended.
        in_machine bash -c 'DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends lintian \
            > /var/log/lintian-install.log' || { tail -20 "$machine/var/log/lintian-install.log"; fail "could not install lintian"; }
        report=$(in_machine lintian --info --pedantic --show-overrides "/root/$(basename "$deb")" 2>&1) \
            || (($? == 2)) || fail "lintian could not check the package: $report"
        echo "lintian --info --pedantic:"
        printf '%s\n' "$report"
        ! grep -E '^[EWIPX]: ' <<< "$report" || fail "lintian found tags not mended nor overridden (above)"
        ! grep -E 'copyright-has-crs|hardening-no-bindnow|binary-has-unneeded-section|desktop-entry-lacks-keywords-entry' \
            <<< "$report" || fail "lintian still finds a tag it once found (above)" ;;
    *) fail "unknown kind $kind (archive or deb)" ;;
esac
echo "The $kind installs, loads and plays on fresh Debian 13"

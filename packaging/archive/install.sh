#!/usr/bin/env bash
# Installs Tarnhollow from this unpacked release folder.
#   ./install.sh                 for you: ~/.vst3, ~/.lv2, ~/.local/bin, ~/.local/share,
#                                the VST3 presets in ~/.vst3/presets/Fenwrack/Tarnhollow
#   ./install.sh --system        for every user (as root): /usr/local/lib/vst3, /usr/local/lib/lv2,
#                                /usr/local/bin, /usr/local/share (presets: share/vst3/presets/...)
#   ./install.sh --uninstall     removes what the same command without it installed
# Safe to run again: an earlier install is replaced.
set -euo pipefail

die() { echo "install.sh: $*" >&2; exit 1; }
usage() { echo "usage: ./install.sh [--system] [--uninstall]" >&2; exit 2; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
system=0
uninstall=0
for argument in "$@"; do
    case "$argument" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        -h|--help) sed -n '2,9p' "${BASH_SOURCE[0]}" | sed 's/^# \{0,1\}//'; exit 0 ;;
        *) echo "install.sh: unknown option '$argument'" >&2; usage ;;
    esac
done

if ((system)); then
    [[ $(id -u) -eq 0 ]] || die "--system writes to /usr/local: run it as root (sudo ./install.sh --system)"
    vst3_dir=/usr/local/lib/vst3
    lv2_dir=/usr/local/lib/lv2
    bin_dir=/usr/local/bin
    share_dir=/usr/local/share
    presets_dir=/usr/local/share/vst3/presets/Fenwrack/Tarnhollow
else
    [[ -n ${HOME:-} && -d $HOME ]] || die "HOME is not set to a folder; cannot install for you"
    vst3_dir=$HOME/.vst3
    lv2_dir=$HOME/.lv2
    bin_dir=$HOME/.local/bin
    share_dir=$HOME/.local/share
    presets_dir=$HOME/.vst3/presets/Fenwrack/Tarnhollow
fi
applications_dir=$share_dir/applications
icon_dir=$share_dir/icons/hicolor/256x256/apps
man_dir=$share_dir/man/man1

installed=("$vst3_dir/Tarnhollow.vst3" "$lv2_dir/Tarnhollow.lv2" "$bin_dir/tarnhollow"
           "$applications_dir/tarnhollow.desktop" "$icon_dir/tarnhollow.png" "$man_dir/tarnhollow.1")
# The factory presets by name: hosts save the user's own presets into the same folder, and those
# stay when Tarnhollow is replaced or removed.
factory_presets=()
for preset in "$here"/vst3-presets/*.vstpreset; do
    [[ -e $preset ]] && factory_presets+=("$(basename "$preset")")
done
for preset in "${factory_presets[@]}"; do
    installed+=("$presets_dir/$preset")
done

# No icon cache is written: a cache left in a folder without the theme's index would hide icons
# that other programs install there later. Menus read the entry's folder on their own.
refresh_menus() {
    command -v update-desktop-database > /dev/null && update-desktop-database -q "$applications_dir" 2>/dev/null
    true
}

if ((uninstall)); then
    removed=0
    for path in "${installed[@]}"; do
        if [[ -e $path || -L $path ]]; then
            rm -rf -- "$path" || die "could not remove $path"
            echo "Removed $path"
            removed=1
        fi
    done
    # The preset folders go only when nothing of the user's is left in them.
    rmdir -- "$presets_dir" "$(dirname "$presets_dir")" 2>/dev/null || true
    ((removed)) || echo "Tarnhollow was not installed there; nothing to remove."
    refresh_menus
    exit 0
fi

for part in Tarnhollow.vst3 Tarnhollow.lv2 tarnhollow tarnhollow.desktop tarnhollow.png tarnhollow.1; do
    [[ -e $here/$part ]] || die "$here/$part is missing: run install.sh from the unpacked release folder"
done
((${#factory_presets[@]})) || die "$here/vst3-presets holds no presets: run install.sh from the unpacked release folder"

# Copies next to the destination first and then renames, so a failed copy leaves an earlier
# install whole and a host never sees half a bundle.
put() {
    local source=$1 folder=$2 name=$3 mode=${4:-}
    mkdir -p "$folder" || die "could not create $folder"
    local staging="$folder/.$name.installing"
    rm -rf -- "$staging"
    cp -R -- "$source" "$staging" || { rm -rf -- "$staging"; die "could not copy $name into $folder"; }
    [[ -z $mode ]] || chmod "$mode" "$staging"
    rm -rf -- "${folder:?}/$name" || die "could not replace $folder/$name"
    mv -- "$staging" "$folder/$name" || die "could not move $name into $folder"
    echo "Installed $folder/$name"
}

put "$here/Tarnhollow.vst3" "$vst3_dir" Tarnhollow.vst3
put "$here/Tarnhollow.lv2" "$lv2_dir" Tarnhollow.lv2
for preset in "${factory_presets[@]}"; do
    put "$here/vst3-presets/$preset" "$presets_dir" "$preset" 644 > /dev/null
done
echo "Installed ${#factory_presets[@]} presets in $presets_dir"
put "$here/tarnhollow" "$bin_dir" tarnhollow 755
put "$here/tarnhollow.png" "$icon_dir" tarnhollow.png 644
put "$here/tarnhollow.1" "$man_dir" tarnhollow.1 644
# The menu entry starts the program by its full path: ~/.local/bin is on the PATH only once it
# exists at login.
entry=$(mktemp) || die "could not make a temporary file"
sed "s|^Exec=tarnhollow|Exec=$bin_dir/tarnhollow|" "$here/tarnhollow.desktop" > "$entry" \
    || { rm -f -- "$entry"; die "could not write the menu entry"; }
put "$entry" "$applications_dir" tarnhollow.desktop 644
rm -f -- "$entry"
refresh_menus

if ((!system)); then
    case ":$PATH:" in
        *":$bin_dir:"*) ;;
        *) echo "Note: $bin_dir is not on your PATH yet; log in again (or add it) to run 'tarnhollow'." ;;
    esac
fi
echo "Rescan plug-ins in your host to find Tarnhollow."

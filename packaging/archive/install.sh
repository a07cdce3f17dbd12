#!/usr/bin/env bash
# Installs Tarnhollow from this unpacked release folder: ./install.sh --help says how.
# Up to the bash check below this is plain sh, so that `sh install.sh` is told what to do instead
# of failing on the first word of bash.
if [ -z "${BASH_VERSION:-}" ]; then
    echo "install.sh: this script needs bash: run it as ./install.sh (or bash install.sh), not with sh" >&2
    exit 2
fi
set -euo pipefail

usage() {
    cat <<'EOF'
Installs Tarnhollow (VST3, LV2, CLAP and the standalone application) from this release folder.

  ./install.sh                   for you: ~/.vst3, ~/.lv2, ~/.clap, ~/.local/bin and ~/.local/share
                                 (VST3 presets in ~/.vst3/presets/Fenwrack/Tarnhollow)
  sudo ./install.sh --system     for every user: /usr/local/lib/vst3, /usr/local/lib/lv2,
                                 /usr/local/lib/clap, /usr/local/bin and /usr/local/share
  ./install.sh --uninstall       removes it again (with --system: the install for every user)
  ./install.sh --help            shows this

Running it again replaces an earlier install. Nothing is changed unless everything fits.
Presets you saved yourself are kept, and so are the application's settings.
Use this or the Debian package (tarnhollow_*.deb), not both.
EOF
}

die() { echo "install.sh: $*" >&2; exit 1; }
note() { echo "Note: $*"; }

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
system=0
uninstall=0
for argument in "$@"; do
    case "$argument" in
        --system) system=1 ;;
        --uninstall) uninstall=1 ;;
        -h|--help) usage; exit 0 ;;
        *) echo "install.sh: unknown option '$argument' (./install.sh --help lists them)" >&2; exit 2 ;;
    esac
done

uid=$(id -u)
if ((system)); then
    if ((uid != 0)); then
        ((uninstall)) && die "--system removes the install in /usr/local: run it as root (sudo ./install.sh --system --uninstall)"
        die "--system writes to /usr/local: run it as root (sudo ./install.sh --system)"
    fi
    # Every user must be able to read what goes here, whatever the caller's umask.
    umask 022
    prefix=/usr/local
    vst3_dir=$prefix/lib/vst3
    lv2_dir=$prefix/lib/lv2
    clap_dir=$prefix/lib/clap
    bin_dir=$prefix/bin
    share_dir=$prefix/share
    presets_dir=$share_dir/vst3/presets/Fenwrack/Tarnhollow
else
    # As root, a per-user install would land in root's home (or, through sudo -E, leave files
    # owned by root in the caller's home that the caller can then neither replace nor remove).
    if ((uid == 0)); then
        if ((uninstall)); then
            die "you are root. To remove the install for every user: sudo ./install.sh --system --uninstall." \
                "To remove your own: run ./install.sh --uninstall as yourself, without sudo."
        fi
        die "you are root, and ./install.sh installs for one user only. To install for every user:" \
            "sudo ./install.sh --system. To install for yourself: run ./install.sh as yourself, without sudo."
    fi
    [[ -n ${HOME:-} && -d $HOME ]] || die "HOME is not set to a folder; cannot install for you"
    prefix=$HOME
    vst3_dir=$HOME/.vst3
    lv2_dir=$HOME/.lv2
    clap_dir=$HOME/.clap
    bin_dir=$HOME/.local/bin
    share_dir=$HOME/.local/share
    presets_dir=$HOME/.vst3/presets/Fenwrack/Tarnhollow
fi
applications_dir=$share_dir/applications
icon_dir=$share_dir/icons/hicolor/256x256/apps
man_dir=$share_dir/man/man1
# What this script made (folders, the factory presets' checksums), so that --uninstall removes
# exactly that and a preset saved over a factory one can be told from an older factory file.
record_dir=$share_dir/tarnhollow
record=$record_dir/install-record

# Everything but the presets: name, the folder it goes into, and where it comes from (the menu
# entry is written, with the program's full path).
names=(Tarnhollow.vst3 Tarnhollow.lv2 Tarnhollow.clap tarnhollow tarnhollow.png tarnhollow.1 tarnhollow.desktop)
folders=("$vst3_dir" "$lv2_dir" "$clap_dir" "$bin_dir" "$icon_dir" "$man_dir" "$applications_dir")

factory_presets=()
for preset in "$here"/vst3-presets/*.vstpreset; do
    [[ -e $preset ]] && factory_presets+=("$(basename "$preset")")
done

# --- What an earlier install recorded ------------------------------------------------------------
made_folders=()
declare -A recorded_sum=()
if [[ -f $record ]]; then
    while IFS=$'\t' read -r kind first second; do
        case "$kind" in
            folder) made_folders+=("$first") ;;
            preset) recorded_sum[$second]=$first ;;
        esac
    done < "$record"
fi

# --- Checks shared by installing and removing ----------------------------------------------------
owner_of() { stat -c %U -- "$1" 2>/dev/null || echo "someone else"; }

# Why FOLDER cannot be written to, in words.
unwritable_reason() {
    local folder=$1
    if [[ $(stat -c %u -- "$folder") != "$uid" ]]; then
        echo "it belongs to $(owner_of "$folder")"
    elif [[ ",$(findmnt -n -o OPTIONS -T "$folder" 2>/dev/null)," == *,ro,* ]]; then
        echo "its file system is read-only"
    else
        echo "permission denied"
    fi
}

# A path this run replaces or removes must be ours to delete: an earlier install through sudo
# leaves root's files in a home, which the owner of that home cannot delete.
check_removable() {
    local path=$1 stray
    ((uid != 0)) || return 0
    stray=$(find "$path" \( ! -user "$uid" -o -type d ! -writable \) -print -quit 2>/dev/null) || true
    if [[ -n $stray ]]; then
        local why quoted
        if [[ $(stat -c %u -- "$stray") != "$uid" ]]; then
            why="belongs to $(owner_of "$stray") (left by an install through sudo?)"
        else
            why="is read-only"
        fi
        [[ $stray == "$path" ]] || why="holds $stray, which $why"
        printf -v quoted '%q' "$path"
        die "$path $why: it cannot be replaced or removed. Remove it with: sudo rm -r $quoted," \
            "then run install.sh again."
    fi
    local folder
    folder=$(dirname "$path")
    [[ -w $folder ]] || die "cannot change $folder: $(unwritable_reason "$folder")"
}

# The other copies a host would find beside this one.
other_installs=()
other_removals=()
find_other_installs() {
    if ((!system)) && [[ -e /usr/local/lib/lv2/Tarnhollow.lv2 || -e /usr/local/lib/vst3/Tarnhollow.vst3
                        || -e /usr/local/lib/clap/Tarnhollow.clap ]]; then
        other_installs+=("for every user in /usr/local")
        other_removals+=("sudo ./install.sh --system --uninstall")
    fi
    local status
    status=$(dpkg-query -W -f='${Status}' tarnhollow 2>/dev/null) || true
    if [[ $status == "install ok installed" ]]; then
        other_installs+=("by the Debian package tarnhollow (in /usr)")
        other_removals+=("sudo apt remove tarnhollow")
    elif [[ -e /usr/lib/lv2/Tarnhollow.lv2 || -e /usr/lib/vst3/Tarnhollow.vst3 || -e /usr/lib/clap/Tarnhollow.clap ]]; then
        other_installs+=("in /usr/lib (from a package)")
        other_removals+=("your package manager")
    fi
}

where_looked() {
    local list="$vst3_dir" folder
    for folder in "$lv2_dir" "$clap_dir" "$bin_dir" "$applications_dir" "$icon_dir" "$man_dir" "$presets_dir"; do
        list+=", $folder"
    done
    echo "$list"
}

# Left by a run that was killed halfway.
leftovers() {
    local i path
    for i in "${!names[@]}"; do
        for path in "${folders[i]}/.${names[i]}".{installing,replaced}; do
            [[ -e $path || -L $path ]] && echo "$path"
        done
    done
    for path in "$presets_dir"/.*.vstpreset.{installing,replaced} "$record_dir"/.install-record.*; do
        [[ -e $path || -L $path ]] && echo "$path"
    done
    true
}

# --- Uninstall -----------------------------------------------------------------------------------
if ((uninstall)); then
    doomed=()
    kept_presets=()
    for i in "${!names[@]}"; do
        path=${folders[i]}/${names[i]}
        [[ -e $path || -L $path ]] && doomed+=("$path")
    done
    # This release's factory presets and those an earlier one installed (a name may have gone).
    declare -A factory_names=()
    for preset in "${factory_presets[@]}" "${!recorded_sum[@]}"; do
        factory_names[$preset]=1
    done
    while IFS= read -r preset; do
        path=$presets_dir/$preset
        [[ -n $preset && -f $path ]] || continue
        # Only a factory file goes: one this script put there, or the same as this release's.
        sum=$(sha256sum < "$path" | cut -d' ' -f1)
        if [[ ${recorded_sum[$preset]:-} == "$sum" ]] || cmp -s -- "$path" "$here/vst3-presets/$preset"; then
            doomed+=("$path")
        else
            kept_presets+=("$preset")
        fi
    done < <(printf '%s\n' "${!factory_names[@]}" | sort)
    mapfile -t -O "${#doomed[@]}" doomed < <(leftovers)
    [[ -f $record ]] && doomed+=("$record")

    # Everything is checked before the first removal.
    for path in "${doomed[@]}"; do
        check_removable "$path"
    done

    removed=0
    for path in "${doomed[@]}"; do
        rm -rf -- "$path" || die "could not remove $path"
        if [[ $path != "$record" && $(basename "$path") != .* ]]; then
            echo "Removed $path"
            removed=1
        fi
    done
    for preset in "${kept_presets[@]}"; do
        note "kept $presets_dir/$preset: it is not the factory preset of that name (a preset of yours saved over it?)"
    done

    # The folders an install made, and those that are Tarnhollow's alone, once empty (deepest
    # first).
    candidates=("${made_folders[@]}" "$presets_dir" "$(dirname "$presets_dir")" "$record_dir")
    emptied=()
    while IFS= read -r folder; do
        [[ -n $folder && -d $folder ]] || continue
        if rmdir -- "$folder" 2>/dev/null && [[ $folder != "$record_dir" ]]; then
            emptied+=("$folder")
        fi
    done < <(printf '%s\n' "${candidates[@]}" | sort -ru)
    if ((${#emptied[@]})); then
        list=${emptied[0]}
        for folder in "${emptied[@]:1}"; do list+=", $folder"; done
        echo "Removed the folders the install had made, now empty: $list"
    fi

    if ((!removed)); then
        echo "Tarnhollow was not installed $( ((system)) && echo "for every user" || echo "for you"); nothing to remove." \
             "Looked in: $(where_looked)."
    fi
    find_other_installs
    for i in "${!other_installs[@]}"; do
        note "Tarnhollow is installed ${other_installs[i]}; ${other_removals[i]} removes that."
    done
    exit 0
fi

# --- Install: every check before anything is written ---------------------------------------------
# On any failure the trap puts back what was renamed, removes what was staged and the folders made,
# so the earlier install (or none) is left as it was.
staged=()
created=()
renamed_from=()
renamed_to=()
committed=0
undo() {
    local status=$?
    ((committed)) && return
    local i restored=1
    for ((i = ${#renamed_to[@]} - 1; i >= 0; i--)); do
        if ! mv -T -- "${renamed_to[i]}" "${renamed_from[i]}" 2>/dev/null; then
            echo "install.sh: could not put back ${renamed_from[i]} (it is ${renamed_to[i]})" >&2
            restored=0
        fi
    done
    for path in "${staged[@]}"; do
        rm -rf -- "$path"
    done
    while IFS= read -r folder; do
        [[ -z $folder ]] || rmdir -- "$folder" 2>/dev/null || true
    done < <(printf '%s\n' "${created[@]}" | sort -r)
    ((status == 0 || !restored)) || echo "install.sh: nothing was changed" >&2
}
trap undo EXIT
trap 'exit 130' INT TERM HUP

for part in Tarnhollow.vst3 Tarnhollow.lv2 Tarnhollow.clap tarnhollow tarnhollow.desktop tarnhollow.png tarnhollow.1; do
    [[ -e $here/$part ]] || die "$here/$part is missing: run install.sh from the unpacked release folder"
done
((${#factory_presets[@]})) || die "$here/vst3-presets holds no presets: run install.sh from the unpacked release folder"
[[ $bin_dir != *$'\n'* ]] || die "$bin_dir has a line break in its name, which a menu entry cannot hold"

# For each folder to install into: the folders missing on the way to it, and the nearest one that
# exists, which must be a folder we may write to.
missing_folders=()
declare -A base_of=()
plan_folder() {
    local folder=$1 path=$1
    while [[ ! -e $path && ! -L $path ]]; do
        missing_folders+=("$path")
        path=$(dirname "$path")
    done
    if [[ -L $path && ! -e $path ]]; then
        die "$path is a broken link, not a folder: remove it or point it at a folder, then run install.sh again"
    fi
    [[ -d $path ]] || die "$path is not a folder (it is a $(stat -c %F -- "$path")): move it away, then run install.sh again"
    [[ -w $path && -x $path ]] || die "cannot write to $path: $(unwritable_reason "$path")"
    base_of[$folder]=$path
}
for folder in "${folders[@]}" "$presets_dir" "$record_dir"; do
    plan_folder "$folder"
done
((${#missing_folders[@]} == 0)) || mapfile -t missing_folders < <(printf '%s\n' "${missing_folders[@]}" | sort -u)

# What is replaced must be ours to replace.
for i in "${!names[@]}"; do
    path=${folders[i]}/${names[i]}
    if [[ -e $path || -L $path ]]; then
        check_removable "$path"
    fi
done
[[ ! -e $record ]] || check_removable "$record"

# A preset of the user's under a factory preset's name is kept under a name of its own.
declare -A user_copy=() taken=()
for preset in "${factory_presets[@]}"; do
    taken[$preset]=1
done
for preset in "${factory_presets[@]}"; do
    path=$presets_dir/$preset
    [[ -e $path || -L $path ]] || continue
    [[ -f $path ]] || die "$path is not a file: move it away, then run install.sh again"
    check_removable "$path"
    cmp -s -- "$path" "$here/vst3-presets/$preset" && continue
    sum=$(sha256sum < "$path" | cut -d' ' -f1)
    [[ ${recorded_sum[$preset]:-} == "$sum" ]] && continue
    stem=${preset%.vstpreset} n=1 copy="${preset%.vstpreset} (mine).vstpreset"
    while [[ -e $presets_dir/$copy || -n ${taken[$copy]:-} ]]; do
        n=$((n + 1))
        copy="$stem (mine $n).vstpreset"
    done
    user_copy[$preset]=$copy
    taken[$copy]=1
done

megabytes() { awk -v k="$1" 'BEGIN { printf "%.1f MB", k / 1024 }'; }

# Room for a whole new copy beside the old one, on each file system written to.
declare -A needed_kib=() base_on=()
need_room() {
    local source=$1 folder=$2 base device kib
    base=${base_of[$folder]}
    device=$(stat -c %d -- "$base")
    kib=$(du -sk -- "$source" | cut -f1)
    needed_kib[$device]=$(( ${needed_kib[$device]:-0} + kib + 16 ))
    base_on[$device]=$base
}
for i in "${!names[@]}"; do
    need_room "$here/${names[i]}" "${folders[i]}"
done
need_room "$here/vst3-presets" "$presets_dir"
for device in "${!needed_kib[@]}"; do
    free_kib=$(df -Pk -- "${base_on[$device]}" | awk 'NR == 2 { print $4 }')
    if ((free_kib < needed_kib[$device])); then
        die "not enough room in ${base_on[$device]}: Tarnhollow needs $(megabytes "${needed_kib[$device]}") there" \
            "and $(megabytes "$free_kib") are free"
    fi
done

# Modes: for every user under /usr/local; for you, as your umask allows others (you keep rwX).
mode_mask=
if ((!system)); then
    IFS=, read -r -a classes <<< "$(umask -S)"
    for class in "${classes[@]}"; do
        who=${class%%=*} allowed=${class#*=} denied=
        [[ $who == u ]] && continue
        for bit in r w x; do [[ $allowed == *$bit* ]] || denied+=$bit; done
        [[ -z $denied ]] || mode_mask+="${mode_mask:+,}$who-$denied"
    done
fi
set_modes() {
    chmod -R u=rwX,go=rX -- "$1" && { [[ -z $mode_mask ]] || chmod -R "$mode_mask" -- "$1"; }
}

# Folders on the way that an earlier install (or umask) made unreadable to other users.
unreadable_folders=()
if ((system)); then
    for folder in "${folders[@]}" "$presets_dir" "$record_dir"; do
        path=$folder
        while [[ $path == "$prefix"/* ]]; do
            if [[ -d $path && ! -L $path ]] && [[ -n $(find "$path" -maxdepth 0 ! -perm -go=rx) ]]; then
                unreadable_folders+=("$path")
            fi
            path=$(dirname "$path")
        done
    done
    ((${#unreadable_folders[@]} == 0)) || mapfile -t unreadable_folders < <(printf '%s\n' "${unreadable_folders[@]}" | sort -u)
fi

# --- Install: staged beside its place, then everything renamed in at once ------------------------

rename_in() {
    mv -T -- "$1" "$2" || die "could not rename $1 to $2"
    renamed_from+=("$1")
    renamed_to+=("$2")
}

for folder in "${missing_folders[@]}"; do
    mkdir -- "$folder" || die "could not create $folder"
    created+=("$folder")
done

# Quoted for a menu entry's Exec line: the quoting rule's escapes, then the string escapes applied
# before it, then percent signs, which would otherwise start a field code.
exec_quoted() {
    local s=$1
    s=${s//\\/\\\\} s=${s//\"/\\\"} s=${s//\`/\\\`} s=${s//\$/\\\$}
    s="\"$s\""
    s=${s//\\/\\\\}
    printf '%s' "${s//%/%%}"
}

stage() {
    local source=$1 folder=$2 name=$3
    local staging=$folder/.$name.installing
    rm -rf -- "$staging" "$folder/.$name.replaced"
    staged+=("$staging")
    if [[ $name == tarnhollow.desktop ]]; then
        local line exec
        exec=$(exec_quoted "$bin_dir/tarnhollow")
        while IFS= read -r line || [[ -n $line ]]; do
            [[ $line == Exec=tarnhollow* ]] && line="Exec=$exec${line#Exec=tarnhollow}"
            printf '%s\n' "$line"
        done < "$source" > "$staging" || die "could not write the menu entry $staging"
    else
        cp -R -- "$source" "$staging" || die "could not copy $name into $folder"
    fi
    set_modes "$staging" || die "could not set the permissions of $staging"
}

for i in "${!names[@]}"; do
    stage "$here/${names[i]}" "${folders[i]}" "${names[i]}"
done
for preset in "${factory_presets[@]}"; do
    stage "$here/vst3-presets/$preset" "$presets_dir" "$preset"
done

# The record: the folders this install made, added to what earlier installs made.
record_staging=$record_dir/.install-record.installing
staged+=("$record_staging")
all_made=("${made_folders[@]}" "${missing_folders[@]}")
{
    echo "# What Tarnhollow's install.sh made here; install.sh --uninstall reads it."
    ((${#all_made[@]} == 0)) || printf 'folder\t%s\n' "${all_made[@]}" | sort -u
    for preset in "${factory_presets[@]}"; do
        printf 'preset\t%s\t%s\n' "$(sha256sum < "$here/vst3-presets/$preset" | cut -d' ' -f1)" "$preset"
    done
} > "$record_staging" || die "could not write $record_staging"
set_modes "$record_staging" || die "could not set the permissions of $record_staging"

for folder in "${unreadable_folders[@]}"; do
    chmod go+rx -- "$folder" || die "could not make $folder readable by every user"
done

for preset in "${!user_copy[@]}"; do
    rename_in "$presets_dir/$preset" "$presets_dir/${user_copy[$preset]}"
done
put_in() {
    local folder=$1 name=$2
    if [[ -e $folder/$name || -L $folder/$name ]]; then
        rename_in "$folder/$name" "$folder/.$name.replaced"
    fi
    rename_in "$folder/.$name.installing" "$folder/$name"
}
for i in "${!names[@]}"; do
    put_in "${folders[i]}" "${names[i]}"
done
for preset in "${factory_presets[@]}"; do
    put_in "$presets_dir" "$preset"
done
[[ -e $record ]] && rename_in "$record" "$record_dir/.install-record.replaced"
rename_in "$record_staging" "$record"
committed=1

for path in "${renamed_to[@]}"; do
    if [[ $path == */.*.replaced ]]; then
        rm -rf -- "$path" || note "could not remove $path (the earlier install)"
    fi
done
for i in "${!names[@]}"; do
    [[ ${names[i]} == tarnhollow.* ]] || echo "Installed ${folders[i]}/${names[i]}"
done
echo "Installed ${#factory_presets[@]} presets in $presets_dir"
echo "Installed the menu entry, icon and manual page in $applications_dir, $icon_dir and $man_dir"
for folder in "${unreadable_folders[@]}"; do
    note "made $folder readable by every user (it was not)"
done
for preset in "${!user_copy[@]}"; do
    note "your own preset saved as '$preset' is kept as '${user_copy[$preset]}' in $presets_dir;" \
         "the factory preset of that name is installed beside it."
done

find_other_installs
for i in "${!other_installs[@]}"; do
    note "Tarnhollow is also installed ${other_installs[i]}: hosts will find two copies and may load" \
         "either. Keep one: ${other_removals[i]} removes that one, ./install.sh$( ((system)) && echo ' --system') --uninstall this one."
done
if ((!system)); then
    case ":$PATH:" in
        *":$bin_dir:"*) ;;
        *) note "$bin_dir is not on your PATH yet; log in again (or add it) to run 'tarnhollow'." ;;
    esac
fi
echo "Rescan plug-ins in your host to find Tarnhollow."

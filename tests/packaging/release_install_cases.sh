#!/usr/bin/env bash
# The release archive's install.sh and the standalone application as users meet them, on a fresh
# machine: run as root inside it by try_release.sh, after the machine's first user (carol) has
# installed the archive.
#   release_install_cases.sh ARCHIVE CASE...
# Each case is a function below; every case runs, each says ok or FAIL, and the status says whether
# any failed. Users are made as the cases need them; a home with a space in its name among them.
set -uo pipefail

archive=$(realpath "$1")
shift
top=$(basename "$archive" .tar.gz)
uri=https://fenwrack.example/plugins/tarnhollow

fail() { echo "FAIL: $*" >&2; exit 1; }

home_of() { getent passwd "$1" | cut -d: -f6; }

# A user of the machine, made on first use, with a home of its own (NAME HOME).
user() {
    local name=$1 home=${2:-/home/$1}
    id "$name" > /dev/null 2>&1 && return
    useradd --create-home --home-dir "$home" --shell /bin/bash "$name" || fail "could not add the user $name"
}

# Runs a command as USER, in their home, with only what a login would set (and UMASK, default 022).
as() {
    local name=$1 umask=022
    shift
    if [[ $1 == umask=* ]]; then
        umask=${1#umask=}
        shift
    fi
    local home
    home=$(home_of "$name")
    setpriv --reuid="$name" --regid="$name" --init-groups \
        env -i HOME="$home" USER="$name" LOGNAME="$name" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 \
        bash -c 'umask "$0" && cd && exec "$@"' "$umask" "$@"
}

# The user's own copy of the release, unpacked in their home (with their umask).
unpack() {
    local name=$1 umask=${2:-022} folder=${3:-release}
    local home
    home=$(home_of "$name")
    as "$name" umask="$umask" bash -c 'mkdir -p "$1" && tar -C "$1" -xzf "$2"' _ "$home/$folder" "$archive" \
        || fail "$name could not unpack the archive"
    echo "$home/$folder/$top"
}

# A copy of the release every user can read, unpacked by root outside any home.
shared_release() {
    local folder=/srv/$1
    mkdir -p "$folder" && tar -C "$folder" -xzf "$archive" && chmod -R a+rX "$folder" \
        || fail "could not unpack the archive into $folder"
    echo "$folder/$top"
}

# Everything under the folders given (modes, owners, sizes, contents), for "unchanged" checks.
snapshot() {
    find "$@" -printf '%M %u:%g %s %p\n' 2>/dev/null | sort -k4
    find "$@" -type f -exec sha256sum {} + 2>/dev/null | sort -k2
}

# What install.sh puts in place for a user (or, with /usr/local, for everyone).
installed_paths() {
    local base=$1
    if [[ $base == /usr/local ]]; then
        echo "$base/lib/vst3/Tarnhollow.vst3 $base/lib/lv2/Tarnhollow.lv2 $base/lib/clap/Tarnhollow.clap $base/bin/tarnhollow" \
             "$base/share/vst3/presets/Fenwrack/Tarnhollow $base/share/applications/tarnhollow.desktop" \
             "$base/share/icons/hicolor/256x256/apps/tarnhollow.png $base/share/man/man1/tarnhollow.1"
    else
        echo "$base/.vst3/Tarnhollow.vst3 $base/.lv2/Tarnhollow.lv2 $base/.clap/Tarnhollow.clap $base/.local/bin/tarnhollow" \
             "$base/.vst3/presets/Fenwrack/Tarnhollow $base/.local/share/applications/tarnhollow.desktop" \
             "$base/.local/share/icons/hicolor/256x256/apps/tarnhollow.png $base/.local/share/man/man1/tarnhollow.1"
    fi
}

no_leftovers() {
    local found
    found=$(find "$@" -name '.*.installing' -o -name '.*.replaced' 2>/dev/null)
    [[ -z $found ]] || fail "staging left behind: $found"
}

# --- The first user's install, which try_release.sh then plays through --------------------------
case_first_install() {
    user carol
    local release out
    release=$(unpack carol)
    for run in first second; do
        out=$(as carol "$release/install.sh" 2>&1) || fail "install.sh failed the $run time: $out"
    done
    echo "$out"
}

# --- 1: the standalone application with no usable display ----------------------------------------
# PROGRAM [USER]: --help and --version answered without a display; with none, or a DISPLAY where
# no server is, a clear message and status 1, never a signal.
check_standalone() {
    local program=$1 runner=()
    [[ -n ${2:-} ]] && runner=(as "$2")
    local out status
    out=$("${runner[@]}" env -u DISPLAY "$program" --version 2>&1) || fail "$program --version failed: $out"
    [[ $out =~ ^Tarnhollow\ [0-9]+\.[0-9]+\.[0-9]+$ ]] || fail "$program --version said: $out"
    out=$("${runner[@]}" env -u DISPLAY "$program" --help 2>&1) || fail "$program --help failed: $out"
    [[ $out == *"Usage: tarnhollow"* ]] || fail "$program --help said: $out"
    for display in unset :55; do
        status=0
        if [[ $display == unset ]]; then
            out=$("${runner[@]}" env -u DISPLAY "$program" 2>&1) || status=$?
        else
            out=$("${runner[@]}" env DISPLAY="$display" "$program" 2>&1) || status=$?
        fi
        ((status == 1)) || fail "$program with DISPLAY $display: status $status (over 128 is a crash): $out"
        [[ $out == *"no X display: set DISPLAY or run it from a desktop session"* ]] \
            || fail "$program with DISPLAY $display said: $out"
    done
}

case_standalone_without_display() {
    check_standalone "$(home_of carol)/.local/bin/tarnhollow" carol
}

case_package_standalone_without_display() {
    user ivan
    check_standalone /usr/bin/tarnhollow ivan
}

# --- 2 and 5: --system whatever the umask, readable by all; uninstall leaves /usr/local as it was -
case_system_install_umask() {
    user carol
    user dave
    # As a user unpacks it before sudo: with a strict umask, the release's own files are 700/600.
    local release
    release=$(unpack carol 077 strict)
    local before
    before=$(snapshot /usr/local)
    local out
    out=$(umask 077 && "$release/install.sh" --system 2>&1) || fail "install.sh --system under umask 077 failed: $out"

    local paths wrong
    read -r -a paths <<< "$(installed_paths /usr/local)"
    wrong=$(find "${paths[@]}" /usr/local/lib/vst3 /usr/local/lib/lv2 /usr/local/lib/clap /usr/local/share/vst3 \
        \( -type d ! -perm 755 \) -o \( -type f ! -perm 644 ! -perm 755 \) -o ! -user root)
    [[ -z $wrong ]] || fail "not 755/644 root's after --system under umask 077: $(ls -ld $wrong)"
    # Another user finds and reads everything.
    out=$(as dave lv2ls 2>&1) || fail "lv2ls as another user failed: $out"
    grep -qx "$uri" <<< "$out" || fail "another user's lv2ls does not list the plug-in: $out"
    as dave ls /usr/local/lib/vst3/Tarnhollow.vst3/Contents/x86_64-linux > /dev/null \
        || fail "another user cannot list the VST3 bundle"
    as dave cat /usr/local/share/vst3/presets/Fenwrack/Tarnhollow/*.vstpreset > /dev/null \
        || fail "another user cannot read the presets"
    check_standalone /usr/local/bin/tarnhollow dave

    # 9: a user's own --uninstall, with nothing of theirs installed, says where it looked and that
    # there is an install for every user.
    out=$(as dave "$(shared_release for-dave)/install.sh" --uninstall 2>&1) || fail "dave's --uninstall failed: $out"
    [[ $out == *"Looked in: /home/dave/.vst3, /home/dave/.lv2"* ]] || fail "--uninstall did not say where it looked: $out"
    [[ $out == *"installed for every user in /usr/local; sudo ./install.sh --system --uninstall removes that"* ]] \
        || fail "--uninstall did not mention the install for every user: $out"
    [[ -e /usr/local/lib/lv2/Tarnhollow.lv2 ]] || fail "dave's --uninstall touched the system install"

    out=$("$release/install.sh" --system --uninstall 2>&1) || fail "--system --uninstall failed: $out"
    [[ $(snapshot /usr/local) == "$before" ]] \
        || fail "/usr/local is not as it was before: $(diff <(echo "$before") <(snapshot /usr/local))"

    # A folder an earlier install left as 700 is made readable again.
    mkdir -m 700 /usr/local/lib/lv2
    out=$("$release/install.sh" --system 2>&1) || fail "install.sh --system over a 700 folder failed: $out"
    [[ $out == *"made /usr/local/lib/lv2 readable by every user"* ]] || fail "no note on the mended folder: $out"
    out=$(as dave lv2ls 2>&1)
    grep -qx "$uri" <<< "$out" || fail "another user's lv2ls does not list the plug-in after mending: $out"
    "$release/install.sh" --system --uninstall > /dev/null || fail "--system --uninstall failed"
    rmdir /usr/local/lib/lv2
}

case_user_install_umask() {
    user gwen
    local release out wrong paths
    release=$(unpack gwen)
    out=$(as gwen umask=027 "$release/install.sh" 2>&1) || fail "install.sh under umask 027 failed: $out"
    read -r -a paths <<< "$(installed_paths /home/gwen)"
    # As the umask says: nothing for others, nothing writable by the group, readable by the group.
    wrong=$(find "${paths[@]}" -perm /o=rwx -o -perm /g=w -o ! -perm -g=r -o ! -user gwen)
    [[ -z $wrong ]] || fail "not as umask 027 says: $(ls -ld $wrong)"
    as gwen "$release/install.sh" --uninstall > /dev/null || fail "--uninstall failed"
}

# --- 3: all or nothing ---------------------------------------------------------------------------
case_lv2_folder_is_a_file() {
    user frank
    local release before out
    release=$(unpack frank)
    as frank touch /home/frank/.lv2
    before=$(snapshot /home/frank)
    out=$(as frank "$release/install.sh" 2>&1) && fail "install.sh succeeded with ~/.lv2 a file: $out"
    [[ $out == *"/home/frank/.lv2 is not a folder"* ]] || fail "the error does not say ~/.lv2 is not a folder: $out"
    [[ $(snapshot /home/frank) == "$before" ]] \
        || fail "the failed install changed the home: $(diff <(echo "$before") <(snapshot /home/frank))"
}

# A home on a small file system: the fresh install that does not fit writes nothing; an upgrade
# that does not fit beside the old one leaves the old one.
case_full_disk() {
    user dora
    local release kib_all kib_vst3 out before
    release=$(shared_release for-dora)
    kib_all=$(du -sk "$release" | cut -f1)
    kib_vst3=$(du -sk "$release/Tarnhollow.vst3" | cut -f1)

    # Room for the VST3 and half of the rest.
    mount -t tmpfs -o size=$((kib_vst3 + (kib_all - kib_vst3) / 2))k,mode=755 tmpfs /home/dora \
        || fail "could not mount a small home"
    chown dora:dora /home/dora
    before=$(snapshot /home/dora)
    out=$(as dora "$release/install.sh" 2>&1) && fail "install.sh succeeded on a disk too small: $out"
    [[ $out == *"not enough room in /home/dora"* ]] || fail "the error does not say there is no room: $out"
    [[ $(snapshot /home/dora) == "$before" ]] || fail "the failed install wrote into the home: $(snapshot /home/dora)"
    umount /home/dora

    # Room for one install and a half: the first fits, an upgrade beside it does not.
    mount -t tmpfs -o size=$((kib_all * 3 / 2))k,mode=755 tmpfs /home/dora || fail "could not mount a small home"
    chown dora:dora /home/dora
    as dora "$release/install.sh" > /dev/null || fail "the first install on the small home failed"
    local newer
    newer=$(dirname "$release")/newer
    cp -a "$release" "$newer"
    echo "# a later release" >> "$newer/Tarnhollow.lv2/manifest.ttl"
    before=$(snapshot /home/dora)
    out=$(as dora "$newer/install.sh" 2>&1) && fail "the upgrade succeeded without room: $out"
    [[ $out == *"not enough room"* ]] || fail "the failed upgrade does not say there is no room: $out"
    [[ $(snapshot /home/dora) == "$before" ]] || fail "the failed upgrade changed the earlier install"
    umount /home/dora
}

# A copy that fails halfway (a file of the new release unreadable) puts the earlier install back.
case_failed_copy_keeps_earlier_install() {
    user carol
    local release newer before out
    release=$(unpack carol 022 halfway)
    as carol "$release/install.sh" > /dev/null || fail "install.sh failed"
    newer=$(dirname "$release")/newer
    as carol cp -a "$release" "$newer"
    as carol bash -c 'echo "# a later release" >> "$1/Tarnhollow.lv2/manifest.ttl"' _ "$newer"
    as carol chmod 000 "$newer/tarnhollow.1"
    before=$(snapshot /home/carol/.vst3 /home/carol/.lv2 /home/carol/.local)
    out=$(as carol "$newer/install.sh" 2>&1) && fail "install.sh succeeded with an unreadable file: $out"
    [[ $out == *"could not copy tarnhollow.1"* && $out == *"nothing was changed"* ]] || fail "unclear failure: $out"
    [[ $(snapshot /home/carol/.vst3 /home/carol/.lv2 /home/carol/.local) == "$before" ]] \
        || fail "the failed upgrade changed the earlier install"
    no_leftovers /home/carol
    as carol chmod 644 "$newer/tarnhollow.1"
    as carol "$newer/install.sh" > /dev/null || fail "the upgrade failed once the file was readable"
    cmp -s "$newer/Tarnhollow.lv2/manifest.ttl" /home/carol/.lv2/Tarnhollow.lv2/manifest.ttl \
        || fail "the upgrade did not replace the LV2 bundle"
    as carol "$release/install.sh" > /dev/null || fail "going back to the first release failed"
}

# --- 4: root without --system --------------------------------------------------------------------
case_root_without_system() {
    user carol
    local release before_root before_carol out
    release=$(unpack carol 022 for-root)
    before_root=$(snapshot /root)
    before_carol=$(snapshot /home/carol)
    # As `sudo ./install.sh` (HOME=/root) and `sudo -E ./install.sh` (the user's HOME).
    for home in /root /home/carol; do
        out=$(cd / && HOME=$home "$release/install.sh" 2>&1) && fail "root with HOME=$home installed: $out"
        [[ $out == *"sudo ./install.sh --system"* && $out == *"run ./install.sh as yourself"* ]] \
            || fail "root's refusal does not explain: $out"
    done
    [[ $(snapshot /root) == "$before_root" && $(snapshot /home/carol) == "$before_carol" ]] \
        || fail "the refused runs changed a home"

    # What an earlier install through sudo -E left: root's files in the user's home. The user's
    # install and uninstall say so before touching anything.
    rm -rf /home/carol/.lv2/Tarnhollow.lv2
    cp -R "$release/Tarnhollow.lv2" /home/carol/.lv2/
    before_carol=$(snapshot /home/carol)
    for action in install uninstall; do
        local args=()
        [[ $action == uninstall ]] && args=(--uninstall)
        out=$(as carol "$release/install.sh" "${args[@]}" 2>&1) && fail "the $action over root's files succeeded: $out"
        [[ $out == *"/home/carol/.lv2/Tarnhollow.lv2 belongs to root"* && $out == *"sudo rm -r"* ]] \
            || fail "the $action does not explain root's files: $out"
        [[ $(snapshot /home/carol) == "$before_carol" ]] || fail "the refused $action changed carol's home"
    done
    rm -rf /home/carol/.lv2/Tarnhollow.lv2
    as carol "$release/install.sh" > /dev/null || fail "the install failed once root's files were gone"
}

# --- 5 and 7: a home with a space, from nothing back to nothing ----------------------------------
case_home_with_space_and_uninstall() {
    user erin "/home/erin smith"
    local release before out entry
    release=$(unpack erin)
    before=$(snapshot "/home/erin smith")
    as erin "$release/install.sh" > /dev/null || fail "install.sh failed in a home with a space"
    as erin "$release/install.sh" > /dev/null || fail "install.sh failed a second time"
    entry="/home/erin smith/.local/share/applications/tarnhollow.desktop"
    grep -qx 'Exec="/home/erin smith/.local/bin/tarnhollow"' "$entry" \
        || fail "the menu entry's Exec line is not quoted: $(grep ^Exec= "$entry")"
    desktop-file-validate "$entry" || fail "desktop-file-validate rejects the menu entry"

    out=$(as erin "$release/install.sh" --uninstall 2>&1) || fail "--uninstall failed: $out"
    [[ $out == *"Removed the folders the install had made"* ]] || fail "--uninstall did not say it removed folders: $out"
    [[ $(snapshot "/home/erin smith") == "$before" ]] \
        || fail "the home is not as it was: $(diff <(echo "$before") <(snapshot "/home/erin smith"))"

    # The menu starts it (and, with no display here, it says so). GLib leaves a cache of its own,
    # hence after the comparison.
    as erin "$release/install.sh" > /dev/null || fail "install.sh failed"
    out=$(as erin gio launch "$entry" 2>&1) || fail "gio launch failed: $out"
    [[ $out == *"no X display"* ]] || fail "gio launch did not start the application: $out"
    as erin "$release/install.sh" --uninstall > /dev/null || fail "--uninstall failed"
}

# --- 6 and 8: sh, and --help ---------------------------------------------------------------------
case_sh_and_help() {
    user carol
    local release before out
    release=$(unpack carol 022 plain)
    before=$(snapshot /home/carol)
    for how in "sh install.sh" "sh install.sh --uninstall"; do
        out=$(as carol bash -c 'cd "$1" && '"$how" _ "$release" 2>&1) && fail "$how succeeded: $out"
        [[ $out == "install.sh: this script needs bash: run it as ./install.sh (or bash install.sh), not with sh" ]] \
            || fail "$how said: $out"
    done
    [[ $(snapshot /home/carol) == "$before" ]] || fail "sh install.sh changed the home"

    out=$(as carol "$release/install.sh" --help 2>&1) || fail "--help failed: $out"
    [[ $out == *"--system"* && $out == *"--uninstall"* ]] || fail "--help does not list the options: $out"
    ! grep -qE '^(set |if |fi$|usage\(\))|pipefail' <<< "$out" || fail "--help prints the script's code: $out"
    [[ $(tail -n 1 <<< "$out") == "Use this or the Debian package (tarnhollow_*.deb), not both." ]] \
        || fail "--help ends with: $(tail -n 1 <<< "$out")"
}

# --- 10: a preset of the user's under a factory preset's name ------------------------------------
case_user_preset_under_factory_name() {
    user hana
    local release presets out first second
    release=$(unpack hana)
    presets=/home/hana/.vst3/presets/Fenwrack/Tarnhollow
    mapfile -t factory < <(cd "$release/vst3-presets" && ls -1 -- *.vstpreset)
    first=${factory[0]} second=${factory[1]}
    as hana mkdir -p "$presets"
    as hana bash -c 'echo mine > "$1"' _ "$presets/$first"
    out=$(as hana "$release/install.sh" 2>&1) || fail "install.sh failed: $out"
    [[ $(cat "$presets/${first%.vstpreset} (mine).vstpreset") == mine ]] || fail "the user's preset was not kept as (mine)"
    cmp -s "$presets/$first" "$release/vst3-presets/$first" || fail "the factory preset was not installed"
    [[ $out == *"your own preset saved as '$first' is kept as '${first%.vstpreset} (mine).vstpreset'"* ]] \
        || fail "no note on the kept preset: $out"

    # Saved over a factory preset after installing: the reinstall keeps it too, and so does
    # --uninstall, with a word each time.
    as hana bash -c 'echo "mine too" > "$1"' _ "$presets/$second"
    out=$(as hana "$release/install.sh" 2>&1) || fail "the reinstall failed: $out"
    [[ $(cat "$presets/${second%.vstpreset} (mine).vstpreset") == "mine too" ]] || fail "the reinstall did not keep the user's preset"
    as hana bash -c 'echo "mine again" > "$1"' _ "$presets/$second"
    out=$(as hana "$release/install.sh" --uninstall 2>&1) || fail "--uninstall failed: $out"
    [[ $(cat "$presets/$second") == "mine again" ]] || fail "--uninstall removed a preset the user saved over a factory one"
    [[ $out == *"kept $presets/$second"* ]] || fail "--uninstall did not say it kept $second: $out"
    local left
    left=$(cd "$presets" && ls -1)
    [[ $left == "$(printf '%s\n' "${first%.vstpreset} (mine).vstpreset" "$second" "${second%.vstpreset} (mine).vstpreset" | sort)" ]] \
        || fail "--uninstall left [$left]"
}

# --- 11: the package and the archive together, and switching between them ------------------------
case_package_and_archive() {
    user ivan
    local release out
    release=$(unpack ivan)
    out=$(as ivan "$release/install.sh" 2>&1) || fail "install.sh beside the package failed: $out"
    [[ $out == *"also installed by the Debian package tarnhollow"* && $out == *"sudo apt remove tarnhollow"* ]] \
        || fail "install.sh beside the package does not say to keep one: $out"
    # Back to the package alone: one copy, the package's.
    as ivan "$release/install.sh" --uninstall > /dev/null || fail "--uninstall failed"
    out=$(as ivan lv2ls 2>&1)
    [[ $out != *Duplicate* ]] || fail "lv2ls still finds two copies: $out"
    out=$(as ivan lv2info "$uri" 2>&1)
    [[ $out == *"/usr/lib/lv2/Tarnhollow.lv2"* ]] || fail "the package's LV2 is not the one found"
    # And to the archive alone.
    DEBIAN_FRONTEND=noninteractive apt-get remove -y -q tarnhollow > /dev/null || fail "apt could not remove the package"
    out=$(as ivan "$release/install.sh" 2>&1) || fail "install.sh after removing the package failed: $out"
    [[ $out != *"also installed"* ]] || fail "a note on another copy with none left: $out"
    out=$(as ivan lv2info "$uri" 2>&1)
    [[ $out == *"/home/ivan/.lv2/Tarnhollow.lv2"* && $out != *Duplicate* ]] || fail "the archive's LV2 is not the only one found: $out"
    as ivan "$release/install.sh" --uninstall > /dev/null || fail "--uninstall failed"
}

# Each case in a subshell of its own that stops at its first failure (not in a condition, where
# bash would ignore set -e).
status=0
for name in "$@"; do
    (set -euo pipefail; "case_$name")
    if (($? == 0)); then
        echo "ok: $name"
    else
        echo "FAIL: $name" >&2
        status=1
    fi
done
exit "$status"

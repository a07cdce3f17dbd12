#!/usr/bin/env bash
# Makes a release into dist/ from the shared build folder (TARNHOLLOW_BUILD_DIR, default build):
#   Tarnhollow-VERSION-linux-x86_64.tar.gz   the four formats, install.sh, README and licences
#   tarnhollow_VERSION_amd64.deb             the same, in /usr, for apt
#   SHA256SUMS
# Both are filled by `cmake --install` of the same components the demo installs, in the archive's
# and the system's layout (cmake/Install.cmake); this script only adds what a package around them
# needs. Needs root or sudo for its apt step only (dpkg-dev, lintian).
set -euo pipefail
cd "$(dirname "$0")/.."

export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"
build_dir=${TARNHOLLOW_BUILD_DIR:-build}
dist=dist

die() { echo "package.sh: $*" >&2; exit 1; }

bash scripts/setup-debian.sh package || die "could not install the packaging tools"
bash scripts/configure.sh demo || die "could not configure $build_dir"
cmake --build "$build_dir" --target Tarnhollow_VST3 Tarnhollow_LV2 Tarnhollow_CLAP Tarnhollow_Standalone -j "$(nproc)" \
    || die "the build failed (above)"

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build_dir/CMakeCache.txt")
[[ -n $version ]] || die "no project version in $build_dir/CMakeCache.txt"
name="Tarnhollow-$version-linux-x86_64"
stage=$(realpath -m "$build_dir/package")
rm -rf "$stage"
mkdir -p "$stage" "$dist"
rm -f "$dist/Tarnhollow-"*"-linux-x86_64.tar.gz" "$dist/tarnhollow_"*"_amd64.deb" "$dist/SHA256SUMS"

# Every file is dated by the last commit, so the same source makes the same archive.
epoch=$(git log -1 --format=%ct 2>/dev/null || date +%s)

install_components() {
    local layout=$1 prefix=$2
    for component in vst3 lv2 clap standalone; do
        TARNHOLLOW_INSTALL_LAYOUT=$layout cmake --install "$build_dir" --prefix "$prefix" \
            --component "$component" > /dev/null || die "cmake --install of $component ($layout) failed"
    done
    # Symbols are for debugging this build; users get the smaller binaries, without the compiler's
    # notes either (.comment and .note, which Debian's own strip removes too).
    find "$prefix" -type f \( -name '*.so' -o -name '*.clap' -o -name tarnhollow \) \
        -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
}

copy_licences() {
    local into=$1
    mkdir -p "$into"
    while IFS=$'\t' read -r file source; do
        [[ -z $file || $file == \#* ]] && continue
        [[ -f $source ]] || die "licence text $source is missing (its package is a build package)"
        # Plain Unix lines: the VST3 SDK's text comes with carriage returns.
        sed 's/\r$//' "$source" > "$into/$file"
    done < packaging/licenses.list
}

# --- The archive -------------------------------------------------------------------------------
top="$stage/archive/$name"
install_components archive "$top"
install -m 755 packaging/archive/install.sh "$top/install.sh"
install -m 644 packaging/archive/README.txt "$top/README.txt"
copy_licences "$top/licenses"
tar --sort=name --owner=0 --group=0 --numeric-owner --mtime="@$epoch" \
    -C "$stage/archive" -cf - "$name" | gzip -9n > "$dist/$name.tar.gz" \
    || die "could not write $dist/$name.tar.gz"

# --- The Debian package ------------------------------------------------------------------------
root="$stage/deb"
install_components system "$root/usr"
doc="$root/usr/share/doc/tarnhollow"
mkdir -p "$doc"
{
    cat packaging/debian/copyright-header
    while IFS=$'\t' read -r file source; do
        [[ -z $file || $file == \#* || $file == Tarnhollow.txt || $file == GPL-* ]] && continue
        printf '\n%s\n%s (%s)\n\n' "-------------------------------------------------------------------------------" \
            "${file%.txt}" "$source"
        sed 's/\r$//' "$source"
    done < packaging/licenses.list
} > "$doc/copyright"
gzip -9n "$root/usr/share/man/man1/tarnhollow.1"
install -D -m 644 packaging/debian/lintian-overrides "$root/usr/share/lintian/overrides/tarnhollow"
sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$(date -R -u -d "@$epoch")/" packaging/debian/changelog \
    | gzip -9n > "$doc/changelog.gz"
chmod -R u=rwX,go=rX "$root"

# Depends: what dpkg-shlibdeps finds the binaries need, from the packages that provide it here.
shlibs_dir="$stage/shlibdeps"
mkdir -p "$shlibs_dir/debian"
printf 'Source: tarnhollow\n\nPackage: tarnhollow\nArchitecture: amd64\n' > "$shlibs_dir/debian/control"
mapfile -t binaries < <(find "$(realpath "$root")" -type f \( -name '*.so' -o -name '*.clap' -o -name tarnhollow \) | sort)
depends=$(cd "$shlibs_dir" && dpkg-shlibdeps -O "${binaries[@]}" 2>"$stage/shlibdeps.log" \
    | sed -n 's/^shlibs:Depends=//p') || { cat "$stage/shlibdeps.log" >&2; die "dpkg-shlibdeps failed"; }
[[ -n $depends ]] || { cat "$stage/shlibdeps.log" >&2; die "dpkg-shlibdeps found no dependencies"; }
installed_size=$(du -sk --apparent-size "$root/usr" | cut -f1)
mkdir -p "$root/DEBIAN"
sed -e "s/@VERSION@/$version/" -e "s/@DEPENDS@/$depends/" -e "s/@INSTALLED_SIZE@/$installed_size/" \
    packaging/debian/control > "$root/DEBIAN/control"
# What `dpkg --verify` checks the installed files against.
(cd "$root" && find usr -type f -print0 | LC_ALL=C sort -z | xargs -0 md5sum) > "$root/DEBIAN/md5sums" \
    || die "could not list the package's checksums"
chmod 644 "$root/DEBIAN/md5sums"
find "$root" -exec touch -h -d "@$epoch" {} +
deb="$dist/tarnhollow_${version}_amd64.deb"
# gzip rather than xz: the binaries are mostly the embedded media, which xz shrinks by a tenth
# more in ten times the time.
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zgzip --build "$root" "$deb" > /dev/null \
    || die "dpkg-deb could not build $deb"

(cd "$dist" && sha256sum "$name.tar.gz" "$(basename "$deb")" > SHA256SUMS)

echo "Depends: $depends"
echo "lintian:"
# Overridden tags (packaging/debian/lintian-overrides) are listed too, so none goes unseen; lintian
# then fails on them as well, so errors are counted from what it prints.
# (Exit status 2 is lintian's for tags at or above its failing level, overridden ones included.)
status=0
report=$(lintian --show-overrides "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
((status == 0 || status == 2)) || die "lintian could not check $deb (exit status $status)"
! grep -q '^E: ' <<< "$report" || die "lintian found errors in $deb (above)"
echo
ls -l "$dist"

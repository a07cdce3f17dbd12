# Sourced by the scripts that need Debian's archive: its address is read from this machine's own apt
# sources (deb822 files in /etc/apt/sources.list.d, or one-line entries), never written here.
#   debian_archive            the main archive's URI (the first 'deb' source whose suites are not
#                             a -security suite)
#   debian_security_archive   the security archive's URI: the one the sources name, or else the
#                             main archive's beside it (".../debian" -> ".../debian-security")

# One line per source: URI, then its suites.
apt_source_lines() {
    local file
    for file in /etc/apt/sources.list.d/*.sources; do
        [[ -r $file ]] || continue
        # Each paragraph of a deb822 file is one source.
        awk 'BEGIN { RS = ""; FS = "\n" }
             {
                 types = ""; uris = ""; suites = ""
                 for (i = 1; i <= NF; i++) {
                     if ($i ~ /^Types:/)  { types = $i; sub(/^Types:[ \t]*/, "", types) }
                     if ($i ~ /^URIs:/)   { uris = $i; sub(/^URIs:[ \t]*/, "", uris) }
                     if ($i ~ /^Suites:/) { suites = $i; sub(/^Suites:[ \t]*/, "", suites) }
                 }
                 if (types ~ /(^| )deb( |$)/ && uris != "") { split(uris, u, " "); print u[1], suites }
             }' "$file"
    done
    for file in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
        [[ -r $file ]] || continue
        sed -n 's/^[[:space:]]*deb[[:space:]]\+\(\[[^]]*\][[:space:]]\+\)\{0,1\}\([^[:space:]]\+\)[[:space:]]\+\([^[:space:]]\+\).*/\2 \3/p' "$file"
    done
}

debian_archive() {
    local uri suites
    while read -r uri suites; do
        [[ $suites == *-security* ]] && continue
        [[ $uri == */debian || $uri == */debian/ ]] || continue
        echo "${uri%/}"
        return 0
    done < <(apt_source_lines)
    return 1
}

debian_security_archive() {
    local uri suites main
    while read -r uri suites; do
        [[ $suites == *-security* ]] && { echo "${uri%/}"; return 0; }
    done < <(apt_source_lines)
    main=$(debian_archive) || return 1
    echo "$main-security"
}

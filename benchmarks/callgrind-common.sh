# Shared by the callgrind table scripts (sourced, not run): a scratch folder, callgrind on
# "$program", and reading its dumps.

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The instructions of one dump: callgrind writes them on its "totals:" line.
count() { grep -m1 '^totals:' "$1" | awk '{print $2}'; }

# Runs "$program" with the given arguments under callgrind, instrumenting only what it asks for.
run() {
    rm -f "$work"/out.*
    valgrind --tool=callgrind --instr-atstart=no --dump-instr=no --compress-strings=no \
        --callgrind-out-file="$work/out.%p" "$program" "$@" > /dev/null 2> "$work/valgrind.log"
}

# The count of the dump the program triggered with CALLGRIND_DUMP_STATS_AT ("measured").
measured() { count "$(grep -l 'Client Request: measured' "$work"/out.*)"; }

# One table row from the dumps triggered with CALLGRIND_DUMP_STATS_AT ("callback"), in callback
# order (callgrind numbers its dumps): mean, worst and worst / mean, after the given leading
# cells. The counts are kept in $PROFILE_DIR/<name>.txt when PROFILE_DIR names a folder.
callback_row() {
    local name=$1
    shift
    for f in $(ls -v "$work"/out.*); do
        grep -q 'Client Request: callback' "$f" && count "$f"
    done > "$work/counts"
    [ -n "${PROFILE_DIR:-}" ] && cp "$work/counts" "$PROFILE_DIR/$name.txt"
    awk -v cells="$(printf '| %s ' "$@")" \
        '{ sum += $1; if ($1 > worst) worst = $1; n++ }
         END { printf "%s| %.0f | %.0f | %.2f |\n", cells, sum / n, worst, worst / (sum / n) }' "$work/counts"
}

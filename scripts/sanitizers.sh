#!/usr/bin/env bash
# Builds and runs the sanitizer checks, each in a clang-22 build folder of its own:
#   thread   the engine hand-over under ThreadSanitizer (tests/stress)
#   address  the editor opened and closed while playing, under AddressSanitizer and LeakSanitizer
#   fuzz     the saved state under libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer, built
#            in the address check's folder (its code carries the fuzzer's coverage hooks too, so one
#            clang build of JUCE serves the address checks and the fuzzer)
#   lifetime the VST3, LV2 and CLAP modules with a host that calls exit() while its audio thread plays
#            (TARNHOLLOW_LIFETIME_RUNS times each, default 20), and that loads, plays, unloads and
#            reloads them, under AddressSanitizer and LeakSanitizer, in the address check's folder
#   lifetime-thread  the same exits and reloads under ThreadSanitizer, in the thread check's folder
#   torture-address  the bundle tortured by its host (tests/torture), both built with AddressSanitizer
#                    and UndefinedBehaviorSanitizer, in the address check's folder
#   torture-thread   the same under ThreadSanitizer, in the thread check's folder, without the
#                    editor: its photo decodes take seconds each under ThreadSanitizer and starve
#                    the message loop (the editor is tortured under AddressSanitizer above)
#   clap-address     the CLAP module through our own CLAP host (tests/formats), both built with
#                    AddressSanitizer and UndefinedBehaviorSanitizer, in the address check's folder
#   clap-thread      the same under ThreadSanitizer, in the thread check's folder
#   bundles  builds the VST3, LV2 and CLAP modules in the address and the thread check's folders, for the
#            checks inside Ardour (tests/ardour); runs nothing
# With no argument, runs them all (but bundles). TARNHOLLOW_STRESS_SECONDS, TARNHOLLOW_FUZZ_SECONDS and
# TARNHOLLOW_TORTURE_SECONDS shorten them; TARNHOLLOW_TORTURE_SEED picks another torture seed.
set -euo pipefail
cd "$(dirname "$0")/.."

# Paths inside the checkout are hashed relative to it, so another clone reuses the compiler cache.
export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$PWD}"

if ! command -v clang++-22 > /dev/null || ! ls /usr/lib/llvm-22/lib/clang/*/lib/linux/libclang_rt.tsan-x86_64.a > /dev/null 2>&1; then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    # Debian 12 has clang 22 from its security archive, which an installed Debian lists but a bare
    # debootstrap tree does not: add Debian's own security suite for this release then.
    if [[ -z $(apt-cache madison clang-22 2> /dev/null) ]]; then
        codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
        [[ -n $codename ]] || { echo "sanitizers.sh: clang-22 is in no package list, and this is no Debian release" >&2; exit 1; }
        source scripts/apt-archive.sh
        security=$(debian_security_archive) \
            || { echo "sanitizers.sh: no Debian archive in this machine's apt sources" >&2; exit 1; }
        echo "sanitizers.sh: clang-22 is in no package list; adding Debian's $codename-security suite ($security)" >&2
        echo "deb $security $codename-security main" \
            | "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/debian-security-tarnhollow.list > /dev/null
        "${sudo_cmd[@]}" apt-get update -q > /dev/null
    fi
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q clang-22 libclang-rt-22-dev > /dev/null \
        || { echo "sanitizers.sh: could not install clang-22 and libclang-rt-22-dev" >&2; exit 1; }
fi

# The address checks and the fuzzer share one build folder and these flags.
address_flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

# Configures a clang-22 build folder with the given sanitizer flags and builds one target in it;
# further arguments go to the configure step.
build_with_clang() {
    local dir=$1 target=$2 flags=$3
    shift 3
    # The plug-in bundle is a module that JUCE links with --no-undefined, so it cannot leave the
    # sanitizer's runtime to the program that loads it: every binary links the shared runtime.
    local runtime
    runtime=$(dirname "$(clang++-22 -print-file-name=libclang_rt.asan-x86_64.so)")
    local link="-shared-libsan -Wl,-rpath,$runtime"
    # JUCE 7.0.5's headers need clang's delayed template parsing (see fuzz/CMakeLists.txt).
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
        -DTARNHOLLOW_TESTS=ON -DTARNHOLLOW_BENCHMARKS=OFF -DTARNHOLLOW_SANITIZER_TESTS=OFF \
        -DTARNHOLLOW_STATIC_RUNTIME=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -fdelayed-template-parsing" \
        -DCMAKE_EXE_LINKER_FLAGS="$link" -DCMAKE_MODULE_LINKER_FLAGS="$link" -DCMAKE_SHARED_LINKER_FLAGS="$link" \
        "$@" > "$dir.configure.log" 2>&1 || { cat "$dir.configure.log"; exit 1; }
    # The build runs programs it just built (JUCE 8's moduleinfo.json writer loads the module); leak
    # checks are the tests' business, not the build's.
    ASAN_OPTIONS=detect_leaks=0 cmake --build "$dir" --target "$target" -j "$(nproc)"
}

run_thread() {
    build_with_clang build-tsan tarnhollow_stress_tests "-fsanitize=thread -fno-omit-frame-pointer"
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 suppressions=$PWD/tests/stress/tsan.supp" \
        TARNHOLLOW_STRESS_SECONDS=${TARNHOLLOW_STRESS_SECONDS:-20} \
        build-tsan/tests/stress/tarnhollow_stress_tests
}

run_address() {
    build_with_clang build-asan tarnhollow_editor_lifecycle_tests "$address_flags" -DTARNHOLLOW_FUZZ=ON
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        build-asan/tests/editor/tarnhollow_editor_lifecycle_tests
}

# The torture host and the bundle it loads, both built with the same sanitizer. Under a sanitizer
# everything runs several times slower, so the watchdog's limits stretch by --slowdown.
run_torture() {
    local dir=$1 flags=$2 slowdown=$3 configure=$4
    shift 4
    build_with_clang "$dir" tarnhollow_torture "$flags" $configure
    local seed=()
    [[ -z ${TARNHOLLOW_TORTURE_SEED:-} ]] || seed=(--seed "$TARNHOLLOW_TORTURE_SEED")
    bash tests/support/xvfb-run.sh -a -s "-screen 0 1280x1024x24" "$dir/tests/torture/tarnhollow_torture" \
        --seconds "${TARNHOLLOW_TORTURE_SECONDS:-25}" --slowdown "$slowdown" "${seed[@]}" "$@"
}

run_torture_address() {
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        run_torture build-asan "$address_flags" 4 -DTARNHOLLOW_FUZZ=ON
}

# JUCE 8's MessageManagerLock, taken by a thread that already holds the message manager (JUCE's
# VST3 wrapper does so while creating a component on the message thread), leaves its entry mutex
# locked when the lock object goes: JUCE's bookkeeping, seen by no one else (not on JUCE
# 7.0.5). Suppressing it is not enough: ThreadSanitizer still builds it, every other
# thread that reaches its runtime meanwhile waits, and on Debian 13 none went on again (the audio
# thread stood in a plain store until the watchdog, with every seed tried). So the torture does not
# report destroyed locked mutexes at all; the stress test, which plays our own locks without JUCE's
# hosting, still does.
run_torture_thread() {
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 report_destroy_locked=0" \
        run_torture build-tsan "-fsanitize=thread -fno-omit-frame-pointer" 20 "" --no-editor
}

# The lifetime host and the bundles it loads, built in DIR with FLAGS; each run's log is judged by
# the reports in it, whatever the exit status says: a report made on the audio thread while the main
# thread is already exiting races the exit status.
lifetime_runs() {
    local dir=$1 flags=$2 configure=$3 options=$4
    build_with_clang "$dir" tarnhollow_lifetime "$flags" $configure
    local program=$dir/tests/lifetime/tarnhollow_lifetime
    local vst3 lv2 clap
    vst3=$(find "$dir/Tarnhollow_artefacts" -path '*/Tarnhollow.vst3/Contents/x86_64-linux/Tarnhollow.so' | head -1)
    lv2=$(find "$dir/Tarnhollow_artefacts" -path '*/Tarnhollow.lv2/Tarnhollow.so' | head -1)
    clap=$(find "$dir/Tarnhollow_artefacts" -path '*/CLAP/Tarnhollow.clap' | head -1)
    local reports="ERROR: AddressSanitizer|runtime error:|WARNING: ThreadSanitizer|ThreadSanitizer:DEADLYSIGNAL"
    local failures=0
    for format in vst3 lv2 clap; do
        local binary=$vst3
        [[ $format == lv2 ]] && binary=$lv2
        [[ $format == clap ]] && binary=$clap
        for ((seed = 1; seed <= ${TARNHOLLOW_LIFETIME_RUNS:-20}; seed++)); do
            local log=$dir/lifetime-$format-$seed.log
            if ! env ASAN_OPTIONS="detect_leaks=0:abort_on_error=1" TSAN_OPTIONS="$options" \
                UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
                "$program" exit "$format" "$binary" "$seed" > "$log" 2>&1 \
                || grep -q -E "$reports" "$log"; then
                cat "$log"
                echo "$format: exit mid-stream failed with seed $seed (replay: $program exit $format $binary $seed)"
                failures=$((failures + 1))
            fi
        done
        echo "$format: ${TARNHOLLOW_LIFETIME_RUNS:-20} exits mid-stream"
        local log=$dir/lifetime-$format-reload.log
        if ! env ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" TSAN_OPTIONS="$options" \
            UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" "$program" reload "$format" "$binary" > "$log" 2>&1 \
            || grep -q -E "$reports" "$log"; then
            cat "$log"
            echo "$format: load, play, unload and reload failed"
            failures=$((failures + 1))
        fi
    done
    ((failures == 0))
}

run_lifetime() {
    lifetime_runs build-asan "$address_flags" -DTARNHOLLOW_FUZZ=ON ""
}

# The same under ThreadSanitizer: JUCE's threads still running while the module's statics are
# destroyed at exit show here as the use of a destroyed mutex. Destroyed locked mutexes are not
# reported, for the reason given at run_torture_thread.
run_lifetime_thread() {
    lifetime_runs build-tsan "-fsanitize=thread -fno-omit-frame-pointer" "" \
        "halt_on_error=1 exitcode=66 second_deadlock_stack=1 report_destroy_locked=0"
}

# The CLAP host tests also host the VST3 through JUCE in the same process; the JUCE 8 report that
# run_torture_thread explains is left out here too.
run_clap_address() {
    build_with_clang build-asan tarnhollow_clap_host_tests "$address_flags" -DTARNHOLLOW_FUZZ=ON
    ASAN_OPTIONS="detect_leaks=1:abort_on_error=1" UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1" \
        build-asan/tests/formats/tarnhollow_clap_host_tests
}

run_clap_thread() {
    build_with_clang build-tsan tarnhollow_clap_host_tests "-fsanitize=thread -fno-omit-frame-pointer"
    TSAN_OPTIONS="halt_on_error=1 exitcode=66 second_deadlock_stack=1 report_destroy_locked=0" \
        build-tsan/tests/formats/tarnhollow_clap_host_tests
}

run_bundles() {
    local target
    for target in Tarnhollow_VST3 Tarnhollow_LV2 Tarnhollow_CLAP; do
        build_with_clang build-asan "$target" "$address_flags" -DTARNHOLLOW_FUZZ=ON
        build_with_clang build-tsan "$target" "-fsanitize=thread -fno-omit-frame-pointer"
    done
}

run_fuzz() {
    build_with_clang build-asan tarnhollow_state_fuzzer "$address_flags" -DTARNHOLLOW_FUZZ=ON
    TARNHOLLOW_FUZZ_BUILD_DIR=build-asan TARNHOLLOW_FUZZ_PREBUILT=1 \
        TARNHOLLOW_FUZZ_SECONDS=${TARNHOLLOW_FUZZ_SECONDS:-300} bash fuzz/run.sh
}

case "${1:-all}" in
    thread) run_thread ;;
    address) run_address ;;
    fuzz) run_fuzz ;;
    lifetime) run_lifetime ;;
    lifetime-thread) run_lifetime_thread ;;
    torture-address) run_torture_address ;;
    torture-thread) run_torture_thread ;;
    clap-address) run_clap_address ;;
    clap-thread) run_clap_thread ;;
    bundles) run_bundles ;;
    all) run_thread; run_address; run_fuzz; run_lifetime; run_lifetime_thread; run_torture_address; run_torture_thread
         run_clap_address; run_clap_thread ;;
    *) echo "usage: $0 [thread|address|fuzz|lifetime|lifetime-thread|torture-address|torture-thread|clap-address|clap-thread|bundles|all]" >&2; exit 2 ;;
esac

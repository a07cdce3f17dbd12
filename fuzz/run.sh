#!/usr/bin/env bash
# Fuzzes the saved state: builds the libFuzzer target with clang-22, AddressSanitizer and
# UndefinedBehaviorSanitizer in a build folder of its own, then runs it seeded with the state
# fixtures (tests/data/state) and a dictionary, until 5 minutes or 100000 inputs, whichever
# comes first. Fails on any crash, sanitizer report, timeout or broken invariant; the input that
# caused it is left in <build folder>/fuzz-artifacts/.
#
#   TARNHOLLOW_FUZZ_SECONDS    time limit in seconds (default 300)
#   TARNHOLLOW_FUZZ_RUNS       limit on inputs (default 100000)
#   TARNHOLLOW_FUZZ_BUILD_DIR  build folder (default build-fuzz)
#   TARNHOLLOW_FUZZ_JOBS       parallel compile jobs (default: all cores)
#   TARNHOLLOW_FUZZ_PREBUILT   set: the build folder already holds the fuzzer (scripts/sanitizers.sh
#                              builds it in its address folder); neither configure nor build
#
# Further arguments go to cmake's configure step. To rerun one input: <fuzzer> <file>.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${TARNHOLLOW_FUZZ_SECONDS:-300}
runs=${TARNHOLLOW_FUZZ_RUNS:-100000}
build_dir=${TARNHOLLOW_FUZZ_BUILD_DIR:-build-fuzz}
jobs=${TARNHOLLOW_FUZZ_JOBS:-$(nproc)}

if ! command -v clang++-22 > /dev/null || ! ls /usr/lib/llvm-22/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a > /dev/null 2>&1; then
    if [ "$(id -u)" = 0 ]; then
        DEBIAN_FRONTEND=noninteractive apt-get install -y -q clang-22 libclang-rt-22-dev > /dev/null
    else
        echo "fuzz: needs clang-22 and libclang-rt-22-dev (apt-get install -y clang-22 libclang-rt-22-dev)" >&2
        exit 1
    fi
fi

# The sanitizers cover the whole build, JUCE included; every report ends the run.
flags="-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer"

if [ -z "${TARNHOLLOW_FUZZ_PREBUILT:-}" ]; then
    mkdir -p "$build_dir"
    cmake -S . -B "$build_dir" -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_C_COMPILER=clang-22 -DCMAKE_CXX_COMPILER=clang++-22 \
        -DTARNHOLLOW_FUZZ=ON -DTARNHOLLOW_TESTS=OFF -DTARNHOLLOW_BENCHMARKS=OFF -DTARNHOLLOW_STATIC_RUNTIME=OFF \
        -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" \
        "$@" > "$build_dir/configure.log" 2>&1 \
        || { cat "$build_dir/configure.log"; exit 1; }
    cmake --build "$build_dir" --target tarnhollow_state_fuzzer -j "$jobs"
fi

fuzzer=$(ls -t $(find "$build_dir" -type f -name tarnhollow_state_fuzzer -perm -u+x) | head -n 1)
corpus="$build_dir/fuzz-corpus/state"
artifacts="$build_dir/fuzz-artifacts"
log="$build_dir/fuzz-state.log"
mkdir -p "$corpus" "$artifacts"

export ASAN_OPTIONS="abort_on_error=1:detect_leaks=1:symbolize=1:${ASAN_OPTIONS:-}"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:${UBSAN_OPTIONS:-}"

status=0
"$fuzzer" \
    -dict=fuzz/state.dict \
    -max_total_time="$seconds" -runs="$runs" \
    -max_len=8192 -len_control=0 -timeout=30 -rss_limit_mb=4096 \
    -print_final_stats=1 \
    -artifact_prefix="$artifacts/" \
    "$corpus" tests/data/state > "$log" 2>&1 || status=$?

tail -n 25 "$log"

if [ "$status" != 0 ] || grep -qE 'ERROR: (Address|Leak|Undefined)Sanitizer|runtime error:|invariant broken' "$log"; then
    echo "fuzz: FAILED (exit $status); full log in $log, inputs in $artifacts/" >&2
    exit 1
fi

inputs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
elapsed=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log")
echo "fuzz: passed: ${inputs:-?} inputs in ${elapsed:-?} s; corpus $(ls "$corpus" | wc -l) files in $corpus (seeds: $(ls tests/data/state/*.bin | wc -l))"

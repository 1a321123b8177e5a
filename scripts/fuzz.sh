#!/usr/bin/env bash
# The libFuzzer targets of fuzz/ (template loader, expressions, script parser
# and interpreter, CSV files, scale replies of every protocol), built by clang with ASan and UBSan in
# build-fuzz/ (or $PESAVANTI_FUZZ_BUILD_DIR).
#
#   scripts/fuzz.sh seeds             build, then run each target over its seed
#                                     corpus only (what the test command does)
#   scripts/fuzz.sh run SECONDS [T]   build, then fuzz each target (or only T)
#                                     for SECONDS, new inputs kept in
#                                     build-fuzz/corpus/<target>; a crash leaves
#                                     its input in build-fuzz/crashes/
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${PESAVANTI_FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(fuzz_template fuzz_expression fuzz_script fuzz_csv fuzz_scale_reply)

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DPESAVANTI_FUZZ=ON >/dev/null
cmake --build "$build" -j"$(nproc)"

export QT_QPA_PLATFORM=offscreen ASAN_OPTIONS=detect_leaks=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1

case "${1:-}" in
seeds)
    ctest --test-dir "$build" --output-on-failure -L fuzz
    ;;
run)
    seconds=${2:?seconds missing}
    [[ -n "${3:-}" ]] && targets=("$3")
    mkdir -p "$build/crashes"
    for target in "${targets[@]}"; do
        mkdir -p "$build/corpus/$target"
        echo "fuzz: $target for ${seconds}s"
        "$build/fuzz/$target" -max_total_time="$seconds" -max_len=65536 -timeout=10 \
            -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$build/crashes/$target-" \
            "$build/corpus/$target" "$root/fuzz/seeds/$target"
    done
    ;;
*)
    sed -n '2,13p' "$0" | sed 's/^# \{0,1\}//'
    exit 2
    ;;
esac

#!/usr/bin/env bash
# The checks that need clang, run by CTest from the normal build (labels
# sanitize and fuzz) or by hand:
#
#   sanitize_checks.sh SOURCE_DIR CLANG_BUILD_DIR STEP
#
#   build       configures CLANG_BUILD_DIR with clang and MORVANE_SANITIZE
#               (AddressSanitizer and UBSan, no DOS programs) and builds it
#   host-tests  runs the host tests there once, under both sanitizers
#   replay      runs the fuzz target over every kept input (corpus and
#               regressions), with its poisoned heap
#   fuzz        fuzzes for FUZZ_SECONDS (default 60) from the kept corpus;
#               a crash fails the step, its input is kept in
#               CLANG_BUILD_DIR/fuzz-findings
#
# Without clang or its sanitizer runtimes every step exits 77 (skipped).
set -euo pipefail

source_dir=$1
build_dir=$2
step=$3
fuzz_dir=$source_dir/tests/fuzz
jobs=${MORVANE_JOBS:-3}
# Quicker allocations (no stack kept for each), and a leak check that only
# the host tests need.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=3:detect_leaks=0}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

skip() {
    echo "skipped: $1"
    exit 77
}

have_clang() {
    command -v clang++ > /dev/null || return 1
    echo 'int main() { return 0; }' | clang++ -x c++ -fsanitize=address,undefined,fuzzer-no-link - -o /dev/null 2> /dev/null
}

have_clang || skip "clang++ with its sanitizer runtimes (Debian: clang, libclang-rt-14-dev) is not installed"
fuzzer=$build_dir/tests/fuzz/morvane_fuzz

case $step in
build)
    CC=clang CXX=clang++ cmake -S "$source_dir" -B "$build_dir" -DMORVANE_SANITIZE=ON > /dev/null
    cmake --build "$build_dir" -j "$jobs"
    ;;
host-tests)
    [ -d "$build_dir" ] || skip "no clang build"
    ctest --test-dir "$build_dir" -j "$jobs" --output-on-failure
    ;;
replay)
    [ -x "$fuzzer" ] || skip "no fuzz target"
    "$fuzzer" -runs=0 "$fuzz_dir/corpus" "$fuzz_dir/regressions"
    ;;
fuzz)
    [ -x "$fuzzer" ] || skip "no fuzz target"
    work=$(mktemp -d)
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$build_dir/fuzz-findings"
    # New inputs go to a scratch folder: the kept corpus changes only by hand.
    "$fuzzer" -max_total_time="${FUZZ_SECONDS:-60}" -max_len=512 -timeout=20 -print_final_stats=1 \
        -artifact_prefix="$build_dir/fuzz-findings/" "$work" "$fuzz_dir/corpus"
    ;;
*)
    echo "unknown step $step" >&2
    exit 2
    ;;
esac

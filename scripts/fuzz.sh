#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own tree and runs each for a bounded time.
#   scripts/fuzz.sh            the short run CI makes (about three minutes in all)
#   scripts/fuzz.sh SECONDS    every target for SECONDS, for long runs
# Each target's time can also be set alone: TARVEX_FUZZ_SECONDS (text compiler, 60),
# TARVEX_ROUND_TRIP_FUZZ_SECONDS (text to macro and back, 30), TARVEX_SETUP_FUZZ_SECONDS,
# TARVEX_DDE_FUZZ_SECONDS, TARVEX_EVENT_FILE_FUZZ_SECONDS, TARVEX_MACRO_FILE_FUZZ_SECONDS (15 each) and
# TARVEX_LOG_FUZZ_SECONDS (10). A crash, a sanitizer report or a leak fails the run; the input
# that caused it is left in build-fuzz/fuzz-artifacts. TARVEX_FUZZ_CORPUS_DIR keeps each
# target's corpus there between runs instead of in a throwaway directory.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
every="${1:-}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_FUZZ=ON -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "${TARVEX_JOBS:-$(nproc)}" --target text_compiler_fuzz round_trip_fuzz \
    setup_info_fuzz dde_script_fuzz event_file_fuzz macro_file_fuzz log_lines_fuzz

mkdir -p "$build_dir/fuzz-artifacts"
scratch="$(mktemp -d)"
trap 'rm -rf "$scratch"' EXIT

# run TARGET SOURCE_DIR SECONDS MAX_LEN [DICTIONARY]
run() {
    local target="$1" dir="$root/$2" seconds="${every:-$3}" max_len="$4" dict="${5:-}"
    local corpus="$scratch/$target"
    if [ -n "${TARVEX_FUZZ_CORPUS_DIR:-}" ]; then
        corpus="$TARVEX_FUZZ_CORPUS_DIR/$target"
    fi
    mkdir -p "$corpus"
    cp "$dir"/seeds/* "$corpus"/
    local args=(-max_total_time="$seconds" -max_len="$max_len" -timeout=20
        -artifact_prefix="$build_dir/fuzz-artifacts/$target-" -print_final_stats=1)
    if [ -n "$dict" ]; then
        args+=(-dict="$dir/$dict")
    fi
    echo "== $target for $seconds s =="
    "$build_dir/$2/$target" "${args[@]}" "$corpus"
}

run text_compiler_fuzz recorder/text/fuzz "${TARVEX_FUZZ_SECONDS:-60}" 8192 text_compiler.dict
run round_trip_fuzz recorder/text/fuzz "${TARVEX_ROUND_TRIP_FUZZ_SECONDS:-30}" 8192 text_compiler.dict
run setup_info_fuzz setup/inf/fuzz "${TARVEX_SETUP_FUZZ_SECONDS:-15}" 12288 setup_info.dict
run dde_script_fuzz recorder/dde/fuzz "${TARVEX_DDE_FUZZ_SECONDS:-15}" 4096 dde_script.dict
run event_file_fuzz scheduler/engine/fuzz "${TARVEX_EVENT_FILE_FUZZ_SECONDS:-15}" 16384
run macro_file_fuzz recorder/store/fuzz "${TARVEX_MACRO_FILE_FUZZ_SECONDS:-15}" 70000
run log_lines_fuzz scheduler/dialogs/fuzz "${TARVEX_LOG_FUZZ_SECONDS:-10}" 8192

#!/usr/bin/env bash
# Builds the fuzz targets with clang in their own tree and runs each for a bounded time: the
# text compiler for TARVEX_FUZZ_SECONDS (default 60), the setup information file parser for
# TARVEX_SETUP_FUZZ_SECONDS (default 15) and the DDE script scanner for TARVEX_DDE_FUZZ_SECONDS
# (default 15). A crash, a sanitizer report or a leak fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TARVEX_FUZZ_SECONDS:-60}"
setup_seconds="${TARVEX_SETUP_FUZZ_SECONDS:-15}"
dde_seconds="${TARVEX_DDE_FUZZ_SECONDS:-15}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_FUZZ=ON -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "${TARVEX_JOBS:-$(nproc)}" --target text_compiler_fuzz setup_info_fuzz \
    dde_script_fuzz

fuzz_dir="$root/recorder/text/fuzz"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$fuzz_dir"/seeds/* "$corpus"/
mkdir -p "$build_dir/fuzz-artifacts"
"$build_dir/recorder/text/fuzz/text_compiler_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -dict="$fuzz_dir/text_compiler.dict" -artifact_prefix="$build_dir/fuzz-artifacts/" -print_final_stats=1 \
    "$corpus"

setup_fuzz_dir="$root/setup/inf/fuzz"
setup_corpus="$(mktemp -d)"
trap 'rm -rf "$corpus" "$setup_corpus"' EXIT
cp "$setup_fuzz_dir"/seeds/* "$setup_corpus"/
"$build_dir/setup/inf/fuzz/setup_info_fuzz" -max_total_time="$setup_seconds" -max_len=12288 -timeout=20 \
    -dict="$setup_fuzz_dir/setup_info.dict" -artifact_prefix="$build_dir/fuzz-artifacts/" -print_final_stats=1 \
    "$setup_corpus"

dde_fuzz_dir="$root/recorder/dde/fuzz"
dde_corpus="$(mktemp -d)"
trap 'rm -rf "$corpus" "$setup_corpus" "$dde_corpus"' EXIT
cp "$dde_fuzz_dir"/seeds/* "$dde_corpus"/
"$build_dir/recorder/dde/fuzz/dde_script_fuzz" -max_total_time="$dde_seconds" -max_len=4096 -timeout=20 \
    -dict="$dde_fuzz_dir/dde_script.dict" -artifact_prefix="$build_dir/fuzz-artifacts/" -print_final_stats=1 \
    "$dde_corpus"

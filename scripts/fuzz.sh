#!/usr/bin/env bash
# Builds the text compiler's fuzz target with clang in its own tree and runs it for a bounded
# time (TARVEX_FUZZ_SECONDS, default 60); a crash, a sanitizer report or a leak fails the run.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build_dir="${TARVEX_FUZZ_BUILD_DIR:-$root/build-fuzz}"
seconds="${TARVEX_FUZZ_SECONDS:-60}"

CC=clang CXX=clang++ cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DTARVEX_FUZZ=ON -DTARVEX_BUILD_TESTS=OFF -DTARVEX_BUILD_BENCH=OFF
cmake --build "$build_dir" -j "${TARVEX_JOBS:-$(nproc)}" --target text_compiler_fuzz

fuzz_dir="$root/recorder/text/fuzz"
corpus="$(mktemp -d)"
trap 'rm -rf "$corpus"' EXIT
cp "$fuzz_dir"/seeds/* "$corpus"/
mkdir -p "$build_dir/fuzz-artifacts"
"$build_dir/recorder/text/fuzz/text_compiler_fuzz" -max_total_time="$seconds" -max_len=8192 -timeout=20 \
    -dict="$fuzz_dir/text_compiler.dict" -artifact_prefix="$build_dir/fuzz-artifacts/" -print_final_stats=1 \
    "$corpus"

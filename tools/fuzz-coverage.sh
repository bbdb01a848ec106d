#!/usr/bin/env bash
# Replays every fuzz target over its corpus in a clang build with source coverage and prints
# the coverage of the sources the targets reach, so that code the corpora leave dark shows.
# Arguments: the sources to report (default: all of the program's). Needs clang-14 and
# llvm-14 (tools/install-deps.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
build=${ASTRIVEL_COVERAGE_DIR:-build-coverage}
flags="-fprofile-instr-generate -fcoverage-mapping"
CC=clang-14 CXX=clang++-14 cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Debug \
  -DASTRIVEL_TESTS=ON -DASTRIVEL_BENCH=OFF -DASTRIVEL_WERROR=OFF \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" >/dev/null

targets=()
for src in fuzz/fuzz_*.cpp; do
  targets+=("$(basename "$src" .cpp)")
done
cmake --build "$build" -j"${ASTRIVEL_JOBS:-$(nproc)}" --target "${targets[@]}" >/dev/null

profiles=$(realpath -m "$build/coverage") # absolute: a target may change directory
rm -rf "$profiles"
mkdir -p "$profiles"
objects=()
for name in "${targets[@]}"; do
  LLVM_PROFILE_FILE="$profiles/$name.profraw" "$build/$name" "fuzz/corpus/${name#fuzz_}"
  objects+=(-object "$build/$name")
done
llvm-profdata-14 merge -sparse "$profiles"/*.profraw -o "$profiles/corpus.profdata"
if [ $# -eq 0 ]; then
  set -- core camera imagefile display focus tracking textui platform
fi
llvm-cov-14 report -instr-profile="$profiles/corpus.profdata" "${objects[@]:1}" "$@"

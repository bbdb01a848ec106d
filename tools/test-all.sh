#!/usr/bin/env bash
# Installs what is missing, checks the include edges between folders, builds, and runs every
# test: once in the normal build (and the unit tests again as one shuffled process; then it
# installs that build into a scratch prefix, checks it and builds the Debian package); builds
# once with link-time optimisation, which fails on a type defined twice differently; tests once
# under AddressSanitizer and UndefinedBehaviorSanitizer; then runs each fuzz target briefly,
# builds and tests once more with clang, runs the benchmarks once in brief, and checks the
# formatting of the sources. Needs no terminal and no display.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh

jobs=$(nproc)
fuzz_seconds=${ASTRIVEL_FUZZ_SECONDS:-30}

echo "== formatting"
git ls-files '*.cpp' '*.h' | xargs clang-format-14 --dry-run -Werror

echo "== include edges between folders"
bash tools/check-includes.sh

echo "== build and tests"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DASTRIVEL_TESTS=ON -DASTRIVEL_BENCH=ON
cmake --build build -j"$jobs"
ctest --test-dir build --output-on-failure -j"$jobs"
# Once more as one process in a random order, so that state one test leaves behind shows.
build/unit_tests --gtest_shuffle --gtest_brief=1

echo "== install and package"
# Into a scratch prefix: the file list, each program's --version, the man pages against each
# --help, the desktop entry, the INDI driver's description as KStars reads it; then the .deb.
bash packaging/check-install.sh build

echo "== one definition of each type: a link-time build, built only"
# Two records of one name with different fields link without a word in the builds above;
# the link-time optimiser sees every file of a program and fails on them. Unoptimised, for speed.
cmake -S . -B build-odr -DCMAKE_BUILD_TYPE=Debug -DASTRIVEL_ODR_CHECK=ON -DASTRIVEL_TESTS=ON \
  -DASTRIVEL_BENCH=ON
cmake --build build-odr -j"$jobs"

echo "== sanitizers"
cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=Debug -DASTRIVEL_SANITIZE=ON -DASTRIVEL_BENCH=OFF
cmake --build build-asan -j"$jobs"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j"$jobs"

echo "== thread sanitizer: the serial line and the camera link"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DASTRIVEL_TSAN=ON -DASTRIVEL_BENCH=OFF
cmake --build build-tsan -j"$jobs" --target unit_tests integration_tests
TSAN_OPTIONS=halt_on_error=1 ctest --test-dir build-tsan --output-on-failure -j"$jobs" \
  -R '^(Serial|Camera|LinkNegotiation|LineDecode|LineStore|Exposure)'

echo "== fuzzing, ${fuzz_seconds} s a target"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DASTRIVEL_FUZZ=ON -DASTRIVEL_SANITIZE=ON -DASTRIVEL_TESTS=OFF -DASTRIVEL_BENCH=OFF \
  -DASTRIVEL_WERROR=OFF
for src in fuzz/fuzz_*.cpp; do
  name=$(basename "$src" .cpp)
  corpus=fuzz/corpus/${name#fuzz_}
  cmake --build build-fuzz -j"$jobs" --target "$name"
  work=$(mktemp -d)
  [ -d "$corpus" ] && cp -r "$corpus"/. "$work"/
  "build-fuzz/$name" -max_total_time="$fuzz_seconds" -timeout=10 "$work"
  rm -rf "$work"
done

echo "== clang build and tests"
# The second compiler's warnings are errors too; the tests run again in its build.
CC=clang-14 CXX=clang++-14 cmake -S . -B build-clang -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DASTRIVEL_TESTS=ON -DASTRIVEL_BENCH=OFF -DASTRIVEL_WERROR=ON
cmake --build build-clang -j"$jobs"
ctest --test-dir build-clang --output-on-failure -j"$jobs"

echo "== benchmarks, once in brief"
# Only to show that they still build and run: the figures of such a short run mean little.
# The download at 9600 baud takes over half a minute and is left out.
bench_log=$(mktemp)
build/benchmarks --benchmark_min_time=0.01 --benchmark_filter='-BM_FullFrameDownload/3/' |
  tee "$bench_log"
if grep -q 'ERROR OCCURRED' "$bench_log"; then
  echo "a benchmark failed" >&2
  exit 1
fi
rm -f "$bench_log"

echo "== all tests passed"

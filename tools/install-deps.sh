#!/usr/bin/env bash
# Installs the Debian packages that ASTRIVEL needs. With --run, only what building and
# running the program, the simulator, the tools and the INDI driver need, and the INDI
# server and clients the README uses (tools/run-sim.sh); without it, also the tool
# chain of the tests, benchmarks, fuzzing, coverage and the formatting check
# (tools/test-all.sh).
set -euo pipefail

run_packages=(
  cmake g++ make pkg-config            # the build
  libsdl2-dev libpng-dev zlib1g-dev    # the window, PNG screen dumps, the packed fonts
  libcfitsio-dev                       # FITS export (astrivel-export)
  console-data                         # the PC fonts the window and graphics text use
  libindi-dev indi-bin                 # the INDI driver, its server and clients (README)
)
test_packages=(
  git                                  # tools/test-all.sh lists the sources with it
  libgtest-dev libgmock-dev libbenchmark-dev
  fitsverify python3-astropy           # the export test checks the FITS files with them
  clang-14 libclang-rt-14-dev          # the clang build and the fuzz targets (libFuzzer)
  llvm-14                              # coverage of the fuzz corpora (tools/fuzz-coverage.sh)
  clang-format-14                      # the formatting check: other versions format otherwise
  xvfb                                 # the window test whose X server goes away
  dpkg-dev desktop-file-utils man-db   # the install check: the .deb, the desktop entry, man pages
)
case "${1:-}" in
  --run) packages=("${run_packages[@]}") ;;
  "") packages=("${run_packages[@]}" "${test_packages[@]}") ;;
  *)
    echo "usage: $0 [--run]" >&2
    exit 2
    ;;
esac

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi
sudo=""
if [ "$(id -u)" -ne 0 ]; then
  sudo="sudo"
fi
echo "Installing: ${missing[*]}"
$sudo env DEBIAN_FRONTEND=noninteractive apt-get update -q
$sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "${missing[@]}"

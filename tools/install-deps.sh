#!/usr/bin/env bash
# Installs the Debian packages that building, running and testing ASTRIVEL need.
set -euo pipefail

packages=(
  cmake g++ make pkg-config            # the build
  libsdl2-dev libpng-dev zlib1g-dev    # the window front end and PNG screen dumps
  libcfitsio-dev                       # FITS export
  fitsverify python3-astropy           # the export test checks the FITS files with them
  console-data                         # the PC fonts the window and graphics text use
  libgtest-dev libgmock-dev libbenchmark-dev
  clang-14 libclang-rt-14-dev          # the fuzz targets (libFuzzer)
  clang-format
)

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

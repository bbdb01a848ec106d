#!/usr/bin/env bash
# Installs what is missing, builds the program, the simulator, the tools and the INDI
# driver (everything the README uses), starts the camera simulator on a pseudo-terminal and
# runs ASTRIVEL connected to it, in a window when there is a display, else in the terminal.
# Extra arguments go to the simulator (see build/kv9sim --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --run
run_dir=${ASTRIVEL_RUN_DIR:-$PWD/run}
mkdir -p "$run_dir"

build() {
  cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo || return
  local targets=(astrivel kv9sim astrivel-export astrivel-guidelog)
  # The INDI driver is configured where libindi is installed (the --run packages bring it).
  local known
  known=$(cmake --build build --target help)
  if grep -qw indi_kv9_ccd <<<"$known"; then
    targets+=(indi_kv9_ccd)
  fi
  cmake --build build -j"$(nproc)" --target "${targets[@]}"
}
# Two runs started together take turns at building in build/.
mkdir -p build
exec {build_lock}>build/run-sim.lock
flock "$build_lock"
echo "Building (log in $run_dir/build.log)..."
if ! build >"$run_dir/build.log" 2>&1; then
  tail -40 "$run_dir/build.log" >&2
  exit 1
fi
exec {build_lock}>&-

# Each run has a camera link of its own, so that a second run beside the first does not take
# over its link: the first run/kv9-camera, the next run/kv9-camera-2 and so on. A lock that
# the run (and the simulator it starts) holds for its life says which are taken.
link=""
for suffix in "" -2 -3 -4 -5 -6 -7 -8 -9; do
  exec {lock}>"$run_dir/kv9-camera$suffix.lock"
  if flock -n "$lock"; then
    link="$run_dir/kv9-camera$suffix"
    log="$run_dir/kv9sim$suffix.log"
    break
  fi
  exec {lock}>&-
done
if [ -z "$link" ]; then
  echo "$run_dir/kv9-camera and kv9-camera-2 to -9 are all in use by other runs" >&2
  exit 1
fi
build/kv9sim --link "$link" "$@" 2>"$log" &
sim=$!
trap 'kill $sim 2>/dev/null; wait $sim 2>/dev/null || true' EXIT
# The simulator says it is ready once it answers on the line.
for _ in $(seq 200); do
  grep -q 'kv9sim: ready' "$log" 2>/dev/null && break
  kill -0 $sim 2>/dev/null || { cat "$log" >&2; exit 1; }
  sleep 0.05
done
cd "$run_dir"
ASTRIVEL_COM1="$link" "$OLDPWD/build/astrivel"

#!/usr/bin/env bash
# Installs what is missing, builds, starts the camera simulator on a pseudo-terminal and
# runs ASTRIVEL connected to it, in a window when there is a display, else in the terminal.
# Extra arguments go to the simulator (see build/kv9sim --help).
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh --run
run_dir=${ASTRIVEL_RUN_DIR:-$PWD/run}
mkdir -p "$run_dir"
echo "Building (log in $run_dir/build.log)..."
if ! { cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo &&
       cmake --build build -j"$(nproc)" --target astrivel kv9sim; } >"$run_dir/build.log" 2>&1; then
  tail -40 "$run_dir/build.log" >&2
  exit 1
fi
link="$run_dir/kv9-camera"
log="$run_dir/kv9sim.log"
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

#!/usr/bin/env bash
# Records a fixed set of sessions into OUTDIR, one directory each, so that two builds can be
# compared byte for byte (diff -r OLD NEW): the program headless against the camera simulator
# (start-up, grab, grab with the camera options, focus in each frame size, a guiding run, a
# Scanning run, Move Telescope) and the INDI driver under indiserver (connect, exposure,
# subframe, binning, dark frame, guide pulses, disconnect).
#
#   bash tools/session-record.sh OUTDIR [SESSION...]
#
# Uses the programs of build/ (or of $ASTRIVEL_BUILD): astrivel, kv9sim, indi_kv9_ccd. Each
# session directory holds what the session left:
#   *.txt, *.attr, *.png  the text and attribute dumps and the pictures the key script asked
#                         for; screen.txt the text screen at the end
#   astrivel.cfg          the configuration file the program wrote
#   image files, TRACKLOG.TXT, images/*.fits  the files the program and the driver wrote
#   requests.txt          kv9sim's request log: every byte the program sent, a request a line
#   frames/               the frames the simulator delivered
#   relays.txt            the simulator's relay closures: relay and length
#   program.txt           the program's standard output and error, and how it ended
#   properties.txt        (INDI) the driver's properties after each step
#
# The sessions are made deterministic: a fixed seed, a mount without drift, periodic error or
# jitter (only the relays move it), no faults, key scripts that the program reads where it
# waits for a key (focus and guiding in the manual update, which pause after each frame). What
# depends on the clock is masked:
#   - the wall clock: the program, indiserver and the driver read 1994-03-05 07:08:09 UTC
#     throughout (a preload of time() and clock_gettime(CLOCK_REALTIME) built here), so the
#     picture stamps, the tracking log's times and the FITS dates and checksums are fixed;
#   - a request sent again at once (the status asked while the camera is busy, a relay read
#     until it opens) is written once, with " (repeated)": how often depends on the time;
#   - the start times of the relay closures (their lengths are kept);
#   - the session's own directory, in texts that name it, reads DIR.
# The Scanning run's end: an Esc once the simulator has seen its fourth exposure started
# (during that exposure's wait, where the program looks at the keyboard tick by tick).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
[ $# -ge 1 ] || { echo "usage: $0 OUTDIR [SESSION...]" >&2; exit 2; }
out=$(realpath -m "$1")
shift
build=$(realpath -m "${ASTRIVEL_BUILD:-build}")
for program in astrivel kv9sim indi_kv9_ccd; do
  [ -x "$build/$program" ] || { echo "$build/$program is missing: build first" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The held wall clock.
cat >"$work/clock.c" <<'EOF'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <time.h>
static const time_t HELD = 762851289; /* 1994-03-05 07:08:09 UTC */
time_t time(time_t* t) {
  if (t) *t = HELD;
  return HELD;
}
int clock_gettime(clockid_t id, struct timespec* ts) {
  static int (*next)(clockid_t, struct timespec*);
  if (id == CLOCK_REALTIME || id == CLOCK_REALTIME_COARSE) {
    ts->tv_sec = HELD;
    ts->tv_nsec = 0;
    return 0;
  }
  if (!next) next = (int (*)(clockid_t, struct timespec*))dlsym(RTLD_NEXT, "clock_gettime");
  return next(id, ts);
}
EOF
cc -shared -fPIC -O2 -o "$work/clock.so" "$work/clock.c" -ldl
held_clock=(env TZ=UTC LD_PRELOAD="$work/clock.so")

# The configuration every session but the start-up begins with: the defaults, the link at
# 57600 (where the simulator starts), and the manual update.
default_config() {
  cat <<'EOF'
Focal_length =    110.000
Area =     51.000
Cal_factor =  10000.000
Path = .\
Desired_baud_rate = 0
Actual_baud_rate = 1
Com_port = 0
File_filter = *.
Imaging_time = 100
Focus_line_start = 41
Focus_pixel_start = 48
Track_line_start = 67
Track_pixel_start = 80
Focus_frame_mode = 0
Focus_delay = 0
Focus_contrast = 0
Focus_zoom = 1
Contrast_background = 0
Contrast_range = 255
Auto_contrast = 1
Smoothing = 1
Negative = 0
Grey_scale = 1
Photo_mode = 0
Aspect_ratio =      1.000
Video_card = 0
Color_display = 0
Grab_display = 0
Grab_contrast = 1
Grab_delay = 0
X+_Hyster = 0
X+_Speed = 100
X-_Hyster = 0
X-_Speed = 100
Y+_Hyster = 0
Y+_Speed = 100
Y-_Hyster = 0
Y-_Speed = 100
X_Min = 48
X_Max = 144
Y_Center = 83
X_Dir = 0
Y_Dir = 0
Period = 60
Mode = 0
Box_Size = 1
Move_Dir = 0
Move_Time = 500
Max_move = 800
Error_diam = 9
Show_accum_mode = 1
Dead_time = 0
Min_move = 0
Aggressiveness =       1.00
Average_count = 1
EOF
}

SIM_ARGS=(--seed 7 --drift-x 0 --drift-y 0 --periodic-error 0 --jitter 0)

# Starts the simulator in the session directory $dir (further arguments go to it): $sim.
start_sim() {
  "$build/kv9sim" --link "$dir/camera" "${SIM_ARGS[@]}" --request-log "$dir/requests.raw" \
    --relay-log "$dir/relays.raw" --frames "$dir/frames" "$@" 2>"$dir/sim.log" &
  sim=$!
  for _ in $(seq 200); do
    grep -q 'kv9sim: ready' "$dir/sim.log" 2>/dev/null && return
    kill -0 $sim 2>/dev/null || break
    sleep 0.05
  done
  echo "the simulator did not start:" >&2
  cat "$dir/sim.log" >&2
  exit 1
}

stop_sim() {
  kill $sim
  wait $sim 2>/dev/null || true
}

# Waits until the simulator has seen n exposures started (the control word with its start
# bit), for at most a minute.
await_exposure_starts() {
  local n=$1
  for _ in $(seq 6000); do
    [ "$(grep -cE '^01 05 01 2E 00 [2367ABEF][0-9A-F] ' "$dir/requests.raw" || true)" -ge "$n" ] &&
      return
    sleep 0.01
  done
  echo "the simulator did not see $n exposures started" >&2
}

# Masks and moves what a session left into $out/$name.
collect() {
  local name=$1 target=$out/$1
  rm -rf "$target"
  mkdir -p "$target"
  awk '{ if (NR > 1 && $0 == last) { again = 1; next }
         if (NR > 1) print last (again ? " (repeated)" : "")
         last = $0; again = 0 }
       END { if (NR > 0) print last (again ? " (repeated)" : "") }' \
    "$dir/requests.raw" >"$target/requests.txt"
  if [ -e "$dir/relays.raw" ]; then
    cut -f1,3 "$dir/relays.raw" >"$target/relays.txt"
  fi
  rm -f "$dir/requests.raw" "$dir/relays.raw" "$dir/sim.log" "$dir/camera" "$dir/keys" \
    "$dir/keys.fifo"
  rm -rf "$dir/home"
  # Texts that name the session's directory.
  for f in "$dir"/*.txt; do
    [ -e "$f" ] && sed -i "s|$dir|DIR|g" "$f"
  done
  cp -r "$dir"/. "$target"/
}

# Runs the program in a fresh session directory with the key script on standard input; the
# configuration is the default one with the changes given as KEY=VALUE ("none": no file).
# Options: --sim ARGS... -- for the simulator; --after-starts N TAIL: the script's last
# lines (TAIL, a file) follow once the simulator has seen N exposures started.
run_program() {
  local name=$1
  shift
  dir=$work/$name
  mkdir -p "$dir/home"
  local sim_args=() tail_after=0 tail_file="" config=yes
  while [ $# -gt 0 ]; do
    case $1 in
      --sim)
        shift
        while [ "$1" != "--" ]; do sim_args+=("$1"); shift; done
        shift ;;
      --after-starts) tail_after=$2; tail_file=$3; shift 3 ;;
      none) config=no; shift ;;
      *=*)
        [ -e "$dir/astrivel.cfg" ] || default_config >"$dir/astrivel.cfg"
        sed -i "s/^${1%%=*} = .*/${1%%=*} = ${1#*=}/" "$dir/astrivel.cfg"
        shift ;;
      *) echo "run_program: $1?" >&2; exit 2 ;;
    esac
  done
  if [ $config = yes ] && [ ! -e "$dir/astrivel.cfg" ]; then
    default_config >"$dir/astrivel.cfg"
  fi
  start_sim "${sim_args[@]}"
  local keys=$dir/keys feeder=""
  if [ "$tail_after" -gt 0 ]; then
    keys=$dir/keys.fifo
    mkfifo "$keys"
    local head
    head=$(cat)
    (printf '%s\n' "$head"; await_exposure_starts "$tail_after"; cat "$tail_file") >"$keys" &
    feeder=$!
  else
    cat >"$keys"
  fi
  local status=0
  (cd "$dir" && HOME="$dir/home" ASTRIVEL_DISPLAY=headless ASTRIVEL_KEYS="$keys" \
    ASTRIVEL_COM1="$dir/camera" ASTRIVEL_DUMP="$dir/screen.txt" \
    timeout 300 "${held_clock[@]}" "$build/astrivel" >"$dir/program.out" 2>"$dir/program.err") ||
    status=$?
  [ -z "$feeder" ] || wait $feeder || true
  stop_sim
  { echo "exit $status"; echo "-- standard output"; cat "$dir/program.out"
    echo "-- standard error"; cat "$dir/program.err"; } >"$dir/program.txt"
  rm -f "$dir/program.out" "$dir/program.err"
  collect "$name"
}

wanted() {
  [ ${#selected[@]} -eq 0 ] && return 0
  local s
  for s in "${selected[@]}"; do [ "$s" = "$1" ] && return 0; done
  return 1
}
selected=("$@")

# --- The program -------------------------------------------------------------------------
# Start-up with no configuration file and the camera at its power-on 9600: the notice, the
# link found at 9600 and switched to 57600, the menu, Quit.
if wanted startup; then
  run_program startup none <<'EOF'
dump notice.txt
key Esc
dump menu.txt
dump-attr menu.attr
text q
EOF
fi

# Grab shown at once, the display's keys, then saved as an image file.
if wanted grab; then
  run_program grab Grab_display=1 --sim --rate 1 -- <<'EOF'
text g
dump form.txt
key Enter
dump shown.txt
dump-png shown.png
text h
dump-png flipped.png
key Esc
dump grabbed.txt
dump-attr grabbed.attr
text is
text M42\r
dump saved.txt
text q
EOF
fi

# The camera options (anti-blooming, dark subtraction, baseline 10, gain 2x), a dark frame,
# then a grab that the camera dark-subtracts; Establish Com-Link once more.
if wanted grab-options; then
  run_program grab-options --sim --rate 1 -- <<'EOF'
text cc
key Left
key Tab
key Left
key Tab
text 10
key Tab
key Right
dump-attr options.attr
key Enter
text g
key Tab
key Left
key Enter
dump dark.txt
text g
key Tab
key Right
key Tab
key Left
key Enter
dump-png grab.png
key Esc
dump grabbed.txt
text ce
dump link.txt
text q
text y
EOF
fi

# Focus in each frame size, two frames each (Quarter and Track first locate on a full frame).
focus_session() {
  local name=$1 mode=$2
  shift 2
  run_program "$name" Focus_frame_mode="$mode" "$@" --sim --rate 1 --
}
focus_frames='dump frame1.txt
dump-attr frame1.attr
dump-png frame1.png
text \x20
dump-png frame2.png
key Esc
dump after.txt
text q
text y'
if wanted focus-full; then
  printf 'text f\nkey Enter\n%s\n' "$focus_frames" | focus_session focus-full 0
fi
if wanted focus-full-contrast; then
  printf 'text f\nkey Enter\n%s\n' "$focus_frames" | focus_session focus-full-contrast 0 \
    Focus_contrast=1
fi
if wanted focus-half; then
  printf 'text f\nkey Enter\n%s\n' "$focus_frames" | focus_session focus-half 1
fi
if wanted focus-quarter; then
  printf 'text f\nkey Enter\ndump-png locate.png\nkey Down Right\nkey Enter\n%s\n' \
    "$focus_frames" | focus_session focus-quarter 2
fi
if wanted focus-lowres; then
  printf 'text f\nkey Enter\n%s\n' "$focus_frames" | focus_session focus-lowres 3
fi
if wanted focus-spot; then
  printf 'text f\nkey Enter\n%s\n' "$focus_frames" | focus_session focus-spot 4
fi
# Track zoomed, then unzoomed, and a nudge of the telescope between frames.
if wanted focus-track; then
  focus_session focus-track 5 <<'EOF'
text f
key Enter
dump-png locate.png
key Enter
dump-png zoomed1.png
text \x20
dump-png zoomed2.png
text z
text \x20
dump-png unzoomed1.png
key Up
text \x20
dump-png unzoomed2.png
dump-attr unzoomed2.attr
key Esc
dump after.txt
text q
text y
EOF
fi

# A Fixed guiding run: the box where it is (on the guide star), four frames, Esc.
if wanted guiding; then
  run_program guiding --sim --rate 1 -- <<'EOF'
text tg
dump-png locate.png
key Enter
dump-png guide1.png
text \x20
dump-png guide2.png
text \x20
dump-png guide3.png
text \x20
dump-png guide4.png
dump-attr guide4.attr
key Esc
dump after.txt
text q
text y
EOF
fi

# A Scanning run on a sweep of no width (the desired position does not move with the time),
# Esc in the third cycle's exposure.
if wanted scanning; then
  cat >"$work/scanning.tail" <<'EOF'
busy dump running.txt
busy key Esc
dump after.txt
text q
text y
EOF
  run_program scanning Mode=1 X_Min=96 X_Max=96 --sim --rate 1 -- \
    --after-starts 4 "$work/scanning.tail" <<'EOF'
text tg
dump-png locate.png
key Enter
EOF
fi

# Move Telescope: X+ for half a second, three times; then Y- once.
if wanted move; then
  run_program move --sim --rate 1 -- <<'EOF'
text tm
dump form.txt
text \t0.5\t3\r
dump moved.txt
text tm
key Right Right Right
text \t0.2\t1\r
dump moved-again.txt
text q
EOF
fi

# --- The INDI driver ---------------------------------------------------------------------
indi_session() {
  local name=indi
  dir=$work/$name
  mkdir -p "$dir/home" "$dir/images"
  start_sim
  { printf 'dir=%q\nbuild=%q\nclock=%q\n' "$dir" "$build" "$work/clock.so"
    cat <<'EOF'
set -euo pipefail
ip link set lo up
dev=KV-9
props() {
  echo "== $1" >>"$dir/properties.txt"
  indi_getprop -t 3 "$dev.*.*" | grep -v -E '_TS=|\.TIMED_GUIDE|CCD_EXPOSURE_VALUE' | sort \
    >>"$dir/properties.txt" || true
}
await() { indi_eval -t 60 -w "$1" >/dev/null; }
await_file() {
  for _ in $(seq 6000); do [ -e "$1" ] && return; sleep 0.01; done
  echo "no $1" >&2
}
await_closures() {
  for _ in $(seq 6000); do
    [ "$(($(wc -l <"$dir/relays.raw") - 1))" -ge "$1" ] && return
    sleep 0.01
  done
  echo "no $1 closures" >&2
}
expose() {
  indi_setprop "$dev.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=$1"
  await_file "$dir/images/IMAGE_$2.fits"
  await "\"$dev.CCD_EXPOSURE._STATE\"==1"
}
TZ=UTC LD_PRELOAD="$clock" indiserver -p 7624 "$build/indi_kv9_ccd" 2>"$dir/server.log" &
server=$!
trap 'kill $server 2>/dev/null; wait $server 2>/dev/null || true' EXIT
for _ in $(seq 200); do indi_getprop -t 1 "$dev.CONNECTION.CONNECT" >/dev/null 2>&1 && break; done
indi_setprop "$dev.DEVICE_PORT.PORT=$dir/camera"
indi_setprop "$dev.CONNECTION.CONNECT=On"
await "\"$dev.CONNECTION.CONNECT\"==1"
await "\"$dev.LINK_BAUD._STATE\"==1"
indi_setprop "$dev.UPLOAD_MODE.UPLOAD_LOCAL=On"
indi_setprop "$dev.UPLOAD_SETTINGS.UPLOAD_DIR=$dir/images;UPLOAD_PREFIX=IMAGE_XXX"
props connected
expose 1 001
props exposure
indi_setprop "$dev.CCD_FRAME.X=40;Y=30;WIDTH=64;HEIGHT=48"
expose 0.5 002
props subframe
indi_setprop "$dev.CCD_FRAME.X=0;Y=0;WIDTH=192;HEIGHT=165"
indi_setprop "$dev.CCD_BINNING.HOR_BIN=2;VER_BIN=2"
expose 0.5 003
props binning
indi_setprop "$dev.CCD_FRAME.X=40;Y=30;WIDTH=64;HEIGHT=48"
expose 0.5 004
props binned-subframe
indi_setprop "$dev.CCD_BINNING.HOR_BIN=1;VER_BIN=1"
indi_setprop "$dev.CCD_FRAME.X=0;Y=0;WIDTH=192;HEIGHT=165"
indi_setprop "$dev.CCD_FRAME_TYPE.FRAME_DARK=On"
expose 0.3 005
props dark
indi_setprop "$dev.TELESCOPE_TIMED_GUIDE_NS.TIMED_GUIDE_N=200"
await_closures 1
await "\"$dev.TELESCOPE_TIMED_GUIDE_NS._STATE\"!=2"
indi_setprop "$dev.TELESCOPE_TIMED_GUIDE_WE.TIMED_GUIDE_W=150"
await_closures 2
await "\"$dev.TELESCOPE_TIMED_GUIDE_WE._STATE\"!=2"
props pulses
indi_setprop "$dev.CONNECTION.DISCONNECT=On"
await "\"$dev.CONNECTION.DISCONNECT\"==1"
props disconnected
EOF
  } >"$dir/steps.sh"
  local status=0
  unshare -n bash "$dir/steps.sh" >"$dir/steps.log" 2>&1 || status=$?
  stop_sim
  { echo "exit $status"; cat "$dir/steps.log"; } >"$dir/program.txt"
  rm -f "$dir/steps.sh" "$dir/steps.log" "$dir/server.log"
  collect "$name"
}
if wanted indi; then
  indi_session
fi

echo "sessions recorded in $out"

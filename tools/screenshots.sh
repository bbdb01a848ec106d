#!/usr/bin/env bash
# Makes the screen pictures of docs/screens/ again: the program runs headless against the
# camera simulator with a key script for each picture, and its "dump-png" lines write the
# PNG files. Uses the build in build/ (run tools/test-all.sh or tools/run-sim.sh first).
# The simulator's seed fixes the sky, so the pictures change only when the program does.
# Quit with an image that is not saved asks first: the scripts answer "y".
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/docs/screens
for program in build/astrivel build/kv9sim; do
  [ -x "$program" ] || { echo "$program is missing: build first" >&2; exit 1; }
done
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Starts a fresh simulator for the run named $1 (further arguments go to it): $sim, $link.
start_sim() {
  local name=$1
  shift
  link=$work/camera-$name
  build/kv9sim --link "$link" --rate 1 --seed 4 "$@" 2>"$work/$name.sim.log" &
  sim=$!
  for _ in $(seq 200); do
    grep -q 'kv9sim: ready' "$work/$name.sim.log" 2>/dev/null && break
    sleep 0.05
  done
}

stop_sim() {
  kill $sim
  wait $sim 2>/dev/null || true
}

# Runs one key script (from standard input) against a fresh simulator in $work/run.
run() {
  local name=$1
  start_sim "$@"
  cat >"$work/$name.keys"
  (cd "$work/run" && ASTRIVEL_DISPLAY=headless ASTRIVEL_KEYS="$work/$name.keys" \
    ASTRIVEL_COM1="$link" "$root/build/astrivel" >/dev/null 2>"$work/$name.log") ||
    { cat "$work/$name.log" >&2; stop_sim; exit 1; }
  stop_sim
}

# The same through a pipe, where a line "pause S" waits S seconds before the next: the
# program takes "busy" lines while it works, so a pause lets a guiding run go on.
run_timed() {
  local name=$1
  start_sim "$@"
  cat >"$work/$name.script"
  mkfifo "$work/$name.pipe"
  (cd "$work/run" && ASTRIVEL_DISPLAY=headless ASTRIVEL_KEYS="$work/$name.pipe" \
    ASTRIVEL_COM1="$link" "$root/build/astrivel" >/dev/null 2>"$work/$name.log") &
  local program=$!
  while IFS= read -r line; do
    case $line in
      pause\ *) sleep "${line#pause }" ;;
      *) printf '%s\n' "$line" ;;
    esac
  done <"$work/$name.script" >"$work/$name.pipe"
  wait $program || { cat "$work/$name.log" >&2; stop_sim; exit 1; }
  stop_sim
}

# The same in the terminal front end, in a terminal of $2 columns and $3 rows (a
# pseudo-terminal of its own, from script(1)): its "dump-png" lines write what the terminal
# shows, 8 x 16 dots a cell.
run_terminal() {
  local name=$1 columns=$2 rows=$3
  shift 3
  start_sim "$name" "$@"
  cat >"$work/$name.keys"
  (cd "$work/run" && script -qec "stty cols $columns rows $rows && ASTRIVEL_DISPLAY=terminal \
    ASTRIVEL_KEYS='$work/$name.keys' ASTRIVEL_COM1='$link' '$root/build/astrivel' \
    2>'$work/$name.log'" /dev/null </dev/null >/dev/null) ||
    { cat "$work/$name.log" >&2; stop_sim; exit 1; }
  stop_sim
}

# A configuration for the pictures: the 640 x 350 screen, whose image pixels are 2 x 2.
mkdir -p "$work/run"
run setup <<'EOF'
key Enter
text q
EOF
sed -i 's/^Video_card = .*/Video_card = 1/' "$work/run/astrivel.cfg"

# The menu, the Grab form, and a 2 s grab shown at once, then flipped left to right.
run grab <<EOF
dump-png $out/menu.png
text g
text 2\t
key Alt-D
text y
key Alt-C
text n
key Alt-B
text 6\t
text 60\r
dump-png $out/grab.png
text h
dump-png $out/grab-flipped.png
text \e
text q
text y
EOF

# The Grab form over the menu, and the histogram of the image grabbed.
run histogram <<EOF
text g
dump-png $out/grab-form.png
text 2\t
key Alt-D
text n\r
text d
text h\r
dump-png $out/histogram.png
text x
text q
text y
EOF

# Focus in Quarter: the full frame with the locate box, then the quarter window running.
run quarter <<EOF
text f
text 0.5\t
key Alt-F
text q
key Alt-U
text m\r
key Right Right Right Right Right
text m
dump-png $out/focus-quarter-locate.png
text \r
text \x20
dump-png $out/focus-quarter.png
text \e
text q
EOF

# Focus in Spot: the window on the brightest star.
run spot <<EOF
text f
text 0.5\t
key Alt-F
text s
key Alt-U
text m\r
text \x20
dump-png $out/focus-spot.png
text \e
text q
EOF

# Focus in Track: the box placed on the guide star, shown four times enlarged.
run track <<EOF
text f
text 0.5\t
key Alt-F
text f
key Alt-U
text m\r
text t
key Left Left Left Left Left Left Left Left Left
key Up Up Up Up Up
dump-png $out/focus-track-locate.png
text \r
text \x20
dump-png $out/focus-track-zoomed.png
text \e
text q
EOF

# The crosshair: onto the guide star (near pixel 87, line 74), its centroid, the background
# on the sky 55 pixels to the right, back on the star; then on the second star (near 145, 57)
# for the pair's separation and angle. Then a zoom selection and the zoomed image.
run crosshair <<EOF
text g
text 2\t
key Alt-D
text y
key Alt-C
text n
key Alt-B
text 6\t
text 60\r
text x
text j
key Left Left Left
text i
key Up Up Up
text c
text kkkkkkkkkkk
text b
text jjjjjjjjjjj
wait 1000
dump-png $out/crosshair.png
text KKKkk
key Right Right Right
text I
key Up Up
wait 1000
dump-png $out/crosshair-pair.png
text \e
text z
text 2
dump-png $out/zoom-select.png
text \r
dump-png $out/zoomed.png
text \e
text q
text y
EOF

# The crosshair on the guide star as the terminal shows it, at 80 x 25 and at 200 x 60: its
# guide lines across the picture, the star left in view between them.
for size in 80x25 200x60; do
  run_terminal "crosshair-terminal-$size" "${size%x*}" "${size#*x}" <<EOF
text g
text 2\t
key Alt-D
text y
key Alt-C
text n
key Alt-B
text 6\t
text 60\r
text x
text j
key Left Left Left
text i
key Up Up Up
wait 1000
dump-png $out/crosshair-terminal-$size.png
break
EOF
done

# The file browser over two saved grabs, the filter set to *.IMG, the second one chosen.
run browser <<EOF
text g
text 1\t
key Alt-D
text n\r
text i
text p
text \t*.img\r
text i
text s
text M42.IMG\r
text g
text 1\t
key Alt-D
text n\r
text i
text s
text M42-B.IMG\r
text i
text l
key Right
dump-png $out/file-browser.png
text \e
text q
EOF

# Autoguiding in the Fixed mode on the box as Go places it, each graph of the Accumulated
# panel in turn (G): Integrated, Histogram, XY Scatter, Error vs T, None; then Integrated
# again, zoomed (Z), for the error circle over the star; Space pauses the run and Esc ends
# it. Then the plot of the run's tracking log. Focus frames update by
# themselves (the Track picture above left them manual, a pause after each frame).
sed -i 's/^Focus_delay = .*/Focus_delay = 1/' "$work/run/astrivel.cfg"
run_timed autotrack <<EOF
text t
text g
key Enter
pause 12
busy dump-png $out/autotrack-integrated.png
busy text g
pause 12
busy dump-png $out/autotrack-histogram.png
busy text g
pause 12
busy dump-png $out/autotrack-xy-scatter.png
busy text g
pause 20
busy dump-png $out/autotrack-error-vs-t.png
busy text g
pause 4
busy dump-png $out/autotrack-none.png
busy text g
busy text z
pause 8
busy dump-png $out/autotrack-error-circle.png
busy text \x20
text \e
text q
EOF
build/astrivel-guidelog plot "$work/run/TRACKLOG.TXT" -o "$out/guidelog-plot.png"

# Tracking, Calibrate on the guide star of a mount at 3 arcsec/s that is wired the other way
# round on Y: the window of its steps, then what it measured under the question before it
# stores anything (answered no).
run_timed calibrate --guide-rate 3 --reverse-y <<EOF
text t
text a
pause 25
busy dump-png $out/calibrate-steps.png
dump-png $out/calibrate-result.png
text n
text q
EOF

echo "wrote $(ls "$out" | wc -l) pictures to docs/screens/"

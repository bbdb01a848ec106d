#!/usr/bin/env bash
# The camera code reads no record of the program: none of the data that the other folders'
# objects define (the settings, the program's state, the focus and guiding records, the
# image, the program's camera options) is named by an object of camera/. What a camera
# operation depends on comes in its request; where its lines go is the caller's sink.
#
#   bash tools/check-camera-symbols.sh OBJECT...
#
# OBJECT: the object files of the program's library (CTest passes them; an object counts
# as the camera's when its path has a camera/ folder). Prints each record that a camera/
# object names and fails when there is one; with --report, lists also the camera's own
# records that the other folders name (its hooks and its link's context, for one).
set -euo pipefail
report=no
if [[ "${1:-}" == "--report" ]]; then
  report=yes
  shift
fi
[ $# -gt 0 ] || { echo "usage: $0 [--report] OBJECT..." >&2; exit 2; }

camera=()
others=()
for object in "$@"; do
  [ -f "$object" ] || { echo "$object: no such object file" >&2; exit 2; }
  if [[ "$object" == */camera/* ]]; then
    camera+=("$object")
  else
    others+=("$object")
  fi
done
[ ${#camera[@]} -gt 0 ] || { echo "no object of camera/ among those given" >&2; exit 2; }

# Global data an object defines (initialised, zeroed, read-only, unique): mangled names.
defined_data() {
  nm -P --defined-only "$@" 2>/dev/null | awk '$2 ~ /^[BDGRSVu]$/ { print $1 }' | sort -u
}
undefined() {
  nm -P --undefined-only "$@" 2>/dev/null | awk '{ print $1 }' | sort -u
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
defined_data "${others[@]}" >"$work/program-data"
undefined "${camera[@]}" >"$work/camera-uses"
comm -12 "$work/program-data" "$work/camera-uses" >"$work/read"

status=0
if [ -s "$work/read" ]; then
  status=1
  while IFS= read -r symbol; do
    users=$(for object in "${camera[@]}"; do
              if undefined "$object" | grep -qxF "$symbol"; then basename "$object" .cpp.o; fi
            done | paste -sd ' ' -)
    echo "camera/ reads the program's $(c++filt "$symbol") (in $users)"
  done <"$work/read"
  echo "The camera code takes what it depends on in its requests: see docs/ARCHITECTURE.md."
else
  echo "camera/: no object names a record of the program's other folders"
fi

if [ $report = yes ]; then
  defined_data "${camera[@]}" >"$work/camera-data"
  undefined "${others[@]}" >"$work/program-uses"
  echo "camera/'s own records that other folders name:"
  comm -12 "$work/camera-data" "$work/program-uses" | c++filt | sed 's/^/  /'
fi
exit $status

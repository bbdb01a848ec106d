#!/usr/bin/env bash
# Installs a build (with the tests and the INDI driver) into a scratch prefix and checks what
# a user gets: the files (packaging/installed-files.txt), each program's --version, the man
# pages against each --help, the desktop entry, the driver's description as INDI clients
# read it, the installed program against the installed simulated camera; then builds the
# Debian package and checks its files and dependencies.
#   bash packaging/check-install.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
programs=(astrivel kv9sim astrivel-export astrivel-guidelog indi_kv9_ccd)
version=$(sed -n 's/^#define ASTRIVEL_VERSION "\(.*\)"$/\1/p' "$build/generated/astrivel_version.h")
scratch=$(mktemp -d)
sim_pid=""
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null
  rm -rf "$scratch"
}
trap cleanup EXIT
fail() {
  echo "check-install: $*" >&2
  exit 1
}

prefix=$scratch/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
diff -u packaging/installed-files.txt <(cd "$prefix" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "the installed files differ from packaging/installed-files.txt"

# The README installs right after tools/run-sim.sh, which builds the programs and nothing else:
# a tree configured as run-sim.sh configures it and holding only the programs installs the same.
tree=$scratch/programs-only
cmake -S . -B "$tree" -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$scratch/configure.log" 2>&1 ||
  fail "configuring $tree failed: $(cat "$scratch/configure.log")"
for p in "${programs[@]}"; do cp "$build/$p" "$tree/$p"; done
cmake --install "$tree" --prefix "$scratch/prefix-programs-only" >"$scratch/install.log" 2>&1 ||
  fail "a tree holding only the programs does not install: $(cat "$scratch/install.log")"
diff -u packaging/installed-files.txt \
  <(cd "$scratch/prefix-programs-only" && find . ! -type d | sed 's|^\./||' | sort) ||
  fail "a tree holding only the programs installs other files"

# The long options that a program's help names (the guide-log tool's commands have their own).
help_options() {
  local bin=$prefix/bin/$1
  {
    "$bin" --help
    if [ "$1" = astrivel-guidelog ]; then
      for command in phd2 stats plot; do "$bin" "$command" --help; done
    fi
  } | grep -oE -- '--[a-z][a-z0-9-]*' | sort -u
}

for p in "${programs[@]}"; do
  said=$("$prefix/bin/$p" --version </dev/null) || fail "$p --version failed"
  [ "$said" = "$p $version" ] || fail "$p --version says '$said', not '$p $version'"
  page=$prefix/share/man/man1/$p.1.gz
  zcat "$page" | grep -q "^\.TH .* \"ASTRIVEL $version\"" || fail "$p.1 is not of version $version"
  warnings=$(LC_ALL=C MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "$p.1: $warnings"
  man_options=$(LC_ALL=C MANWIDTH=200 man -l "$page" 2>/dev/null | grep -oE -- '--[a-z][a-z0-9-]*' |
    sort -u)
  missing=$(comm -23 <(help_options "$p") <(echo "$man_options"))
  [ -z "$missing" ] || fail "$p.1 does not document" $missing
  stale=$(comm -13 <(help_options "$p") <(echo "$man_options"))
  [ -z "$stale" ] || fail "$p.1 documents what --help does not know:" $stale
done
echo "check-install: ${#programs[@]} programs say version $version; their man pages follow --help"

desktop=$prefix/share/applications/astrivel.desktop
desktop-file-validate "$desktop"
exec_program=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop" | head -1)
[ -x "$prefix/bin/$exec_program" ] || fail "the desktop entry runs $exec_program, not installed"
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -f "$prefix/share/icons/hicolor/scalable/apps/$icon.svg" ] || fail "no icon $icon"

"$build/driver_list_check" "$prefix/share/indi/indi_kv9_ccd.xml" KV-9 indi_kv9_ccd "$version"

# The installed program finds the installed simulated camera (headless, one screen).
run=$scratch/run
mkdir "$run"
"$prefix/bin/kv9sim" --link "$run/camera" 2>"$run/sim.log" &
sim_pid=$!
for _ in $(seq 100); do
  grep -q 'kv9sim: ready' "$run/sim.log" && break
  sleep 0.1
done
printf 'key Esc\ndump screen.txt\ntext q\n' >"$run/keys"
(cd "$run" && ASTRIVEL_DISPLAY=headless ASTRIVEL_KEYS=keys ASTRIVEL_COM1=camera \
  timeout 60 "$prefix/bin/astrivel" </dev/null >out.txt 2>err.txt) ||
  fail "the installed astrivel failed: $(cat "$run/err.txt")"
grep -q 'Communicating with camera at' "$run/screen.txt" ||
  fail "the installed astrivel did not find the camera: $(cat "$run/screen.txt")"
echo "check-install: the installed astrivel found the installed kv9sim"

# Without dpkg-shlibdeps (dpkg-dev, which tools/run-sim.sh does not install) no package is made,
# rather than one that depends on none of the libraries the programs link; tried with it hidden.
namespace=(-m)
[ "$(id -u)" -eq 0 ] || namespace=(-r -m)
if unshare "${namespace[@]}" true 2>/dev/null; then
  # shellcheck disable=SC2016
  if unshare "${namespace[@]}" sh -c 'mount --bind /dev/null "$1" && exec cpack --config "$2" -B "$3"' \
    sh "$(command -v dpkg-shlibdeps)" "$build/CPackConfig.cmake" "$scratch/no-shlibdeps" \
    >"$scratch/no-shlibdeps.log" 2>&1; then
    fail "a package was made without dpkg-shlibdeps: $(cat "$scratch/no-shlibdeps.log")"
  fi
  grep -q 'install dpkg-dev' "$scratch/no-shlibdeps.log" ||
    fail "cpack without dpkg-shlibdeps does not say what to install: $(cat "$scratch/no-shlibdeps.log")"
else
  echo "check-install: no mount namespace here, so cpack is not tried without dpkg-shlibdeps"
fi

cpack --config "$build/CPackConfig.cmake" -B "$scratch/deb" >"$scratch/cpack.log" 2>&1 ||
  fail "cpack failed: $(cat "$scratch/cpack.log")"
deb=$(ls "$scratch"/deb/astrivel_"$version"_*.deb)
diff -u <(sed 's|^|usr/|' packaging/installed-files.txt) \
  <(dpkg-deb --fsys-tarfile "$deb" | tar -t | grep -v '/$' | sed 's|^\./||' | sort) ||
  fail "the package's files differ from packaging/installed-files.txt under /usr"
depends=$(dpkg-deb -f "$deb" Depends)
for needed in console-data libc6 libsdl2-2.0-0 libcfitsio10 libpng16-16 libindidriver1; do
  [[ ", $depends," == *", $needed "* || ", $depends," == *", $needed,"* ]] ||
    fail "the package does not depend on $needed: $depends"
done
echo "check-install: $(basename "$deb") depends on $depends"

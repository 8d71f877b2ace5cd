#!/usr/bin/env bash
# Builds the Debian package twice from the same source, in two folders at two times, and checks
# that the .deb files are byte for byte the same (diffoscope shows where they differ, where it is
# installed); checks the source and binary packages with lintian, the package's file list and
# dependencies; unpacks it into a scratch root and, under Xvfb, starts both programs there through
# their links in usr/bin, runs a test over the shipped bitmaps, and, as a user other than root,
# makes a program folder of that user's own with vantorix3-own-folder and tests a bitmap of the
# user's own from it.
#
# The two builds skip the test suites (DEB_BUILD_OPTIONS=nocheck) and build only what the package
# holds: the tests and their binaries are no part of it.
#
# Usage: package_test.sh <source-folder>
set -euo pipefail

fail() {
  echo "package_test: $*" >&2
  exit 1
}

main_title='^Vantorix 3: Featuring the Quarnvell 1.0 Engine$'
kestrom_title='^Kestrom 1.0$'
error_title='^Error$'

# A timeout's kill still runs the clean-up traps.
trap 'exit 1' TERM INT
tests=$(cd "$(dirname "$0")/.." && pwd)

# run_programs <vantorix3> <kestrom> <number of bitmaps>: both programs started as a user starts
# them, read through AT-SPI: vantorix3 tests that many bitmaps, each to 0, and kestrom shows its
# main window.
run_programs() {
  bash "$tests/support/with-accessibility-bus.sh" /usr/bin/python3 "$tests/release/folder_run_test.py" "$@" ||
    fail "the programs did not run as expected from $(dirname "$1") (above)"
}

# ---- Under Xvfb, as a user other than root: a program folder of the user's own ----
# Called back through run-with-xvfb.sh as: package_test.sh --own-folder <root>
if [ "${1:-}" = "--own-folder" ]; then
  root=$2
  [ "$(id -u)" -ne 0 ] || fail "the own-folder check runs as root, not as a user"
  installed_before=$(ls -lR "$root/usr/lib/vantorix3" "$root/usr/share/vantorix3")
  folder=$HOME/vantorix3
  "$root/usr/bin/vantorix3-own-folder" || fail "vantorix3-own-folder failed"
  [ -f "$folder/vantorix3" ] && [ ! -L "$folder/vantorix3" ] || fail "$folder/vantorix3 is not a program of its own"
  # A bitmap of the user's own, 64 x 48 pixels of 24 bits.
  /usr/bin/python3 - "$folder/mine.bmp" <<'PY'
import struct, sys
w, h = 64, 48
row = (w * 3 + 3) & ~3
pixels = b"".join(b"".join(bytes((x * 4, y * 5, (x ^ y) * 3)) for x in range(w)) + bytes(row - w * 3) for y in range(h))
header = struct.pack("<2sIHHI", b"BM", 54 + len(pixels), 0, 0, 54)
info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(pixels), 2835, 2835, 0, 0)
open(sys.argv[1], "wb").write(header + info + pixels)
PY
  run_programs "$folder/vantorix3" "$folder/kestrom" 4
  echo "package_test: the user's own folder tested the three shipped bitmaps and the user's own"

  # Without the shipped bitmaps' links, brought up to date again: only the user's bitmap is left.
  rm "$folder"/colourbars.bmp "$folder"/checkerboard.bmp "$folder"/gradient.bmp
  "$root/usr/bin/vantorix3-own-folder" "$folder" || fail "vantorix3-own-folder failed on its own folder"
  [ ! -e "$folder/colourbars.bmp" ] || fail "bringing the folder up to date put back a removed bitmap"
  run_programs "$folder/vantorix3" "$folder/kestrom" 1
  echo "package_test: with the shipped bitmaps removed, the user's own folder tested only the user's bitmap"

  [ "$(ls -lR "$root/usr/lib/vantorix3" "$root/usr/share/vantorix3")" = "$installed_before" ] ||
    fail "the installed folders changed"
  exit 0
fi

# ---- Under Xvfb: start the installed programs ----
# Called back through run-with-xvfb.sh as: package_test.sh --start <root> <scratch>
if [ "${1:-}" = "--start" ]; then
  root=$2
  scratch=$3
  folder=$root/usr/lib/vantorix3
  # A working folder without bitmaps: whatever is found must come from the program folder.
  mkdir -p "$scratch/cwd"
  cd "$scratch/cwd"

  pid=
  stop() {
    if [ -n "$pid" ]; then
      kill "$pid" 2>/dev/null || true
      wait "$pid" 2>/dev/null || true
    fi
    pid=
  }
  trap stop EXIT

  # start <command> <log>: starts the command in the background and sets pid.
  start() {
    "$1" >"$2" 2>&1 &
    pid=$!
  }

  # expect_window <title regex> <program file>: the started process shows a window of that title
  # and is the program file in the unpacked folder.
  expect_window() {
    local window owner
    window=$(timeout 20 xdotool search --sync --onlyvisible --name "$1" | awk 'NR == 1') ||
      fail "no window matching '$1' appeared within 20 s"
    owner=$(xdotool getwindowpid "$window" 2>/dev/null || true)
    [ "$owner" = "$pid" ] || fail "the window matching '$1' belongs to process '$owner', not to $pid"
    [ "$(readlink "/proc/$pid/exe")" = "$2" ] ||
      fail "process $pid runs $(readlink "/proc/$pid/exe"), not $2"
  }

  no_window() {
    if xdotool search --onlyvisible --name "$1" >/dev/null 2>&1; then
      fail "a window matching '$1' is showing"
    fi
  }

  # The shipped bitmaps, through the program folder's links, each score 0.
  run_programs "$root/usr/bin/vantorix3" "$root/usr/bin/kestrom" 3
  echo "package_test: the installed vantorix3 tested its three bitmaps to 0"

  # The video tester lists the bitmaps of its folder at start-up and shows its main window only
  # when it found some.
  start "$root/usr/bin/vantorix3" "$scratch/vantorix3.log"
  expect_window "$main_title" "$folder/vantorix3"
  no_window "$error_title"
  stop
  echo "package_test: vantorix3 started from $folder and showed its main window"

  # Without the bitmaps it stops at its Error message: the window above proves they were found.
  mkdir "$scratch/bitmaps"
  mv "$folder"/*.bmp "$scratch/bitmaps/"
  start "$root/usr/bin/vantorix3" "$scratch/vantorix3-empty.log"
  expect_window "$error_title" "$folder/vantorix3"
  no_window "$main_title"
  stop
  mv "$scratch/bitmaps"/*.bmp "$folder/"
  echo "package_test: without its bitmaps vantorix3 showed the Error message instead"

  start "$root/usr/bin/kestrom" "$scratch/kestrom.log"
  expect_window "$kestrom_title" "$folder/kestrom"
  stop
  echo "package_test: kestrom started from $folder and showed its main window"
  exit 0
fi

# ---- Build and check the package ----
source=$(realpath "$1")
scratch=$(mktemp -d /tmp/vantorix3-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT
# Others (the user the own-folder check runs as) may look in, not write.
chmod 755 "$scratch"

# export <folder>: the source's tracked and new files as they are in the working tree (a clone's
# checkout in CI), without build folders.
export_source() {
  mkdir -p "$1"
  if git -C "$source" rev-parse --git-dir >/dev/null 2>&1; then
    git -C "$source" ls-files -co --exclude-standard -z | (cd "$source" && tar -c --null -T -) | tar -x -C "$1"
  else
    tar -C "$source" -c --exclude=./build --exclude='./obj-*' . | tar -x -C "$1"
  fi
}

# build <folder> <log> [env...]: dpkg-buildpackage in that folder with the environment given.
jobs=$(nproc)
build() {
  local folder=$1 log=$2
  shift 2
  (cd "$folder" && env "$@" DEB_BUILD_OPTIONS="nocheck parallel=$jobs" dpkg-buildpackage -uc -us >"$log" 2>&1) || {
    tail -n 40 "$log" >&2
    fail "dpkg-buildpackage failed in $folder (log above)"
  }
}

# The second build runs in a folder of another depth and name, later, in another time zone and
# locale and with another umask: none of that may reach the package.
first=$scratch/one/vantorix3
second=$scratch/two-other-folder/deeper/vantorix3
export_source "$first"
export_source "$second"
started=$(date +%s)
build "$first" "$scratch/one/build.log" TZ=UTC LC_ALL=C.UTF-8
echo "package_test: first build in $(( $(date +%s) - started )) s"
sleep 1
started=$(date +%s)
(umask 002 && build "$second" "$scratch/two-other-folder/deeper/build.log" TZ=Pacific/Auckland LC_ALL=C)
echo "package_test: second build in $(( $(date +%s) - started )) s"

debs=("$scratch"/one/*.deb)
[ -f "${debs[0]}" ] || fail "the first build made no .deb"
differ=0
for deb in "${debs[@]}"; do
  name=$(basename "$deb")
  other=$scratch/two-other-folder/deeper/$name
  [ -f "$other" ] || fail "the second build made no $name"
  if cmp -s "$deb" "$other"; then
    echo "package_test: $name is the same in both builds: $(sha256sum <"$deb" | cut -d' ' -f1)"
  else
    differ=1
    echo "package_test: $name differs between the builds:" >&2
    sha256sum "$deb" "$other" >&2
    if command -v diffoscope >/dev/null; then
      diffoscope --text - "$deb" "$other" 2>&1 | head -n 400 >&2 || true
    fi
  fi
done
extra=$(cd "$scratch/two-other-folder/deeper" && for f in *.deb; do [ -f "$scratch/one/$f" ] || echo "$f"; done)
[ -z "$extra" ] || fail "only the second build made $extra"
[ $differ -eq 0 ] || fail "the two builds of the same source made different packages (above)"

deb=$scratch/one/vantorix3_$(dpkg-parsechangelog -l "$source/debian/changelog" -S Version)_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $(basename "$deb") among ${debs[*]}"
echo "package_test: built $(basename "$deb")"

# Every file and link of the package, and nothing else.
expected=(
  "l ./usr/bin/kestrom -> ../lib/vantorix3/kestrom"
  "l ./usr/bin/vantorix3 -> ../lib/vantorix3/vantorix3"
  "x ./usr/bin/vantorix3-own-folder"
  "x ./usr/lib/vantorix3/kestrom"
  "x ./usr/lib/vantorix3/vantorix3"
  "- ./usr/lib/vantorix3/tkscreencast.so"
  "- ./usr/lib/vantorix3/tkwebengine.so"
  "l ./usr/lib/vantorix3/chat.htm -> ../../share/vantorix3/chat.htm"
  "l ./usr/lib/vantorix3/checkerboard.bmp -> ../../share/vantorix3/checkerboard.bmp"
  "l ./usr/lib/vantorix3/colourbars.bmp -> ../../share/vantorix3/colourbars.bmp"
  "l ./usr/lib/vantorix3/gradient.bmp -> ../../share/vantorix3/gradient.bmp"
  "- ./usr/share/vantorix3/chat.htm"
  "- ./usr/share/vantorix3/checkerboard.bmp"
  "- ./usr/share/vantorix3/colourbars.bmp"
  "- ./usr/share/vantorix3/gradient.bmp"
  "- ./usr/share/applications/kestrom.desktop"
  "- ./usr/share/applications/vantorix3.desktop"
  "- ./usr/share/doc/vantorix3/changelog.gz"
  "- ./usr/share/doc/vantorix3/copyright"
  "- ./usr/share/lintian/overrides/vantorix3"
  "- ./usr/share/man/man1/kestrom.1.gz"
  "- ./usr/share/man/man1/vantorix3.1.gz"
  "- ./usr/share/man/man1/vantorix3-own-folder.1.gz"
  "- ./usr/share/metainfo/io.github.vantorix.kestrom.metainfo.xml"
  "- ./usr/share/metainfo/io.github.vantorix.vantorix3.metainfo.xml"
)
for size in 16 32 48 64 128 256; do
  for program in vantorix3 kestrom; do
    expected+=("- ./usr/share/icons/hicolor/${size}x${size}/apps/$program.png")
  done
done
# Kind: l link, x executable file, - any other file (the module's mode is the packager's choice).
dpkg-deb -c "$deb" | awk '
  $1 ~ /^d/ { next }
  {
    kind = substr($1, 1, 1) == "l" ? "l" : (substr($1, 4, 1) == "x" && $6 !~ /\.so$/ ? "x" : "-")
    line = kind
    for (i = 6; i <= NF; i++) line = line " " $i
    print line
  }' | sort >"$scratch/actual.txt"
printf '%s\n' "${expected[@]}" | sort >"$scratch/expected.txt"
diff -u "$scratch/expected.txt" "$scratch/actual.txt" >&2 || fail "the package's file list differs from the expected one (above)"
echo "package_test: file list as expected ($(wc -l <"$scratch/actual.txt") files and links)"

# Debian's own checker, pedantic and informational tags included, finds nothing in the source
# package and the binary packages (the .changes names them all); each override in debian/ says why.
changes=("$scratch"/one/*.changes)
lintian --pedantic --display-info --tag-display-limit 0 "${changes[0]}" >"$scratch/lintian.txt" 2>&1 || true
grep -v '^running with root privileges' "$scratch/lintian.txt" >"$scratch/lintian-tags.txt" || true
if [ -s "$scratch/lintian-tags.txt" ]; then
  cat "$scratch/lintian-tags.txt" >&2
  fail "lintian --pedantic --display-info reports the above"
fi
echo "package_test: lintian --pedantic --display-info reports nothing on $(basename "${changes[0]}")"

# No maintainer scripts: nothing needs to run when the package is installed or removed.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(pre|post)(inst|rm)$' || true)
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

# The manual pages are ours and well formed: man renders them without a warning, and those that
# name folders name the ones the package installs.
for page in vantorix3 kestrom vantorix3-own-folder; do
  text=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gunzip)
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - <<<"$text" 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
  case $page in
    vantorix3) folders=(/usr/lib/vantorix3/ /usr/share/vantorix3/) ;;
    vantorix3-own-folder) folders=(/usr/lib/vantorix3/) ;;
    *) folders=() ;;
  esac
  for folder in "${folders[@]}"; do
    [[ "$text" == *"$folder"* ]] || fail "$page(1) does not name the folder $folder"
  done
done

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root

# Depends names the package of every library the installed binaries load.
depends=$(dpkg-deb -f "$deb" Depends)
echo "package_test: Depends: $depends"
[ -n "$depends" ] || fail "the package has no Depends"
# The package names alone, one a line, without versions or alternatives' bars.
dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | grep . >"$scratch/depends.txt"
for binary in "$root"/usr/lib/vantorix3/{vantorix3,kestrom,tkwebengine.so,tkscreencast.so}; do
  needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
  [ -n "$needed" ] || fail "objdump found no needed libraries in $binary"
  # Where the dynamic linker finds each library (ldd's "name => path" lines).
  resolved=$(ldd "$binary")
  for lib in $needed; do
    # The dynamic linker itself is listed by its path alone ("/lib64/ld-linux-x86-64.so.2 (0x...)").
    path=$(awk -v lib="$lib" '$1 == lib && $2 == "=>" { print $3; exit }
      $1 ~ /^\// && substr($1, length($1) - length(lib)) == "/" lib { print $1; exit }' <<<"$resolved")
    [ -n "$path" ] && [ "$path" != "not" ] || fail "$(basename "$binary") needs $lib, which is not installed here"
    owner=$(dpkg -S "$path" 2>/dev/null || dpkg -S "$(realpath "$path")" 2>/dev/null ||
      dpkg -S "${path#/usr}" 2>/dev/null || dpkg -S "/usr$path" 2>/dev/null || true)
    package=${owner%%:*}
    [ -n "$package" ] || fail "no Debian package owns $path"
    grep -qFx "$package" "$scratch/depends.txt" ||
      fail "$(basename "$binary") needs $lib from $package, which Depends does not name"
  done
done
echo "package_test: Depends covers every library the binaries need"
grep -qFx fonts-liberation "$scratch/depends.txt" || fail "Depends does not name fonts-liberation"

# Installed binaries must not look for libraries in a build folder.
for binary in "$root"/usr/lib/vantorix3/{vantorix3,kestrom,tkwebengine.so,tkscreencast.so}; do
  paths=$(objdump -p "$binary" | awk '$1 == "RPATH" || $1 == "RUNPATH" { print $2 }')
  [ -z "$paths" ] || fail "$(basename "$binary") keeps a library path: $paths"
done

"$source/tests/run-with-xvfb.sh" bash "$0" --start "$root" "$scratch"

# The own-folder check as a user: the caller itself when it is not root, else nobody, with a home
# in the scratch folder either way.
home=$scratch/home
mkdir -p "$home"
as_user=(env)
user=$(id -un)
if [ "$(id -u)" -eq 0 ]; then
  chown 65534:65534 "$home"
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups env)
  user=$(id -un 65534 2>/dev/null || echo nobody)
fi
# The scripts it runs, copied where that user can read them whatever the source folder's modes.
mkdir -p "$scratch/tests/support" "$scratch/tests/release"
cp "$source/tests/run-with-xvfb.sh" "$scratch/tests/"
cp "$source/tests/support/with-accessibility-bus.sh" "$source/tests/support/atspi.py" "$scratch/tests/support/"
cp "$source/tests/release/package_test.sh" "$source/tests/release/folder_run_test.py" "$scratch/tests/release/"
"${as_user[@]}" HOME="$home" USER="$user" LOGNAME="$user" \
  "$scratch/tests/run-with-xvfb.sh" bash "$scratch/tests/release/package_test.sh" --own-folder "$root"
echo "package_test: the package builds reproducibly and works as installed and from a user's own folder"

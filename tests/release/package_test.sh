#!/usr/bin/env bash
# Builds the Debian package, checks its file list and dependencies, unpacks it into a scratch root
# and starts both programs there through their links in usr/bin, under Xvfb.
#
# Usage: package_test.sh <build-folder> <source-folder>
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
build=$(realpath "$1")
source=$(realpath "$2")
scratch=$(mktemp -d /tmp/vantorix3-package.XXXXXX)
trap 'rm -rf "$scratch"' EXIT

(cd "$build" && cpack -G DEB -B "$scratch/out") >"$scratch/cpack.log" 2>&1 || {
  cat "$scratch/cpack.log" >&2
  fail "cpack failed"
}
debs=("$scratch"/out/*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single .deb: ${debs[*]}"
deb=${debs[0]}
echo "package_test: built $(basename "$deb")"

# Every file and link of the package, and nothing else.
expected=(
  "l ./usr/bin/kestrom -> ../lib/vantorix3/kestrom"
  "l ./usr/bin/vantorix3 -> ../lib/vantorix3/vantorix3"
  "x ./usr/lib/vantorix3/kestrom"
  "x ./usr/lib/vantorix3/vantorix3"
  "- ./usr/lib/vantorix3/chat.htm"
  "- ./usr/lib/vantorix3/checkerboard.bmp"
  "- ./usr/lib/vantorix3/colourbars.bmp"
  "- ./usr/lib/vantorix3/gradient.bmp"
  "- ./usr/lib/vantorix3/tkscreencast.so"
  "- ./usr/lib/vantorix3/tkwebengine.so"
  "- ./usr/share/applications/kestrom.desktop"
  "- ./usr/share/applications/vantorix3.desktop"
  "- ./usr/share/doc/vantorix3/changelog.Debian.gz"
  "- ./usr/share/doc/vantorix3/copyright"
  "- ./usr/share/lintian/overrides/vantorix3"
  "- ./usr/share/man/man1/kestrom.1.gz"
  "- ./usr/share/man/man1/vantorix3.1.gz"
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

# Debian's own checker, pedantic tags included, finds nothing: what it would say about the program
# folder's layout is answered by the package's overrides.
lintian --pedantic --tag-display-limit 0 "$deb" >"$scratch/lintian.txt" 2>&1 || true
grep -v '^running with root privileges' "$scratch/lintian.txt" >"$scratch/lintian-tags.txt" || true
if [ -s "$scratch/lintian-tags.txt" ]; then
  cat "$scratch/lintian-tags.txt" >&2
  fail "lintian --pedantic reports the above"
fi
echo "package_test: lintian --pedantic reports nothing"

# No maintainer scripts: nothing needs to run when the package is installed or removed.
scripts=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | grep -E '(pre|post)(inst|rm)$' || true)
[ -z "$scripts" ] || fail "the package has maintainer scripts: $scripts"

# The manual pages are ours and well formed: man renders them without a warning.
for page in vantorix3 kestrom; do
  warnings=$(dpkg-deb --fsys-tarfile "$deb" | tar -xO "./usr/share/man/man1/$page.1.gz" | gunzip |
    LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l - 2>&1 >/dev/null || true)
  [ -z "$warnings" ] || fail "man warns about $page(1): $warnings"
done

dpkg-deb -x "$deb" "$scratch/root"
root=$scratch/root

# Depends names the package of every library the installed binaries load.
depends=$(dpkg-deb -f "$deb" Depends)
echo "package_test: Depends: $depends"
[ -n "$depends" ] || fail "the package has no Depends"
# The package names alone, one a line, without versions or alternatives' bars.
dpkg-deb -f "$deb" Depends | tr ',|' '\n\n' | sed 's/(.*//; s/[[:space:]]//g' | grep . >"$scratch/depends.txt"
ldconfig -p >"$scratch/ldconfig.txt"
for binary in "$root"/usr/lib/vantorix3/{vantorix3,kestrom,tkwebengine.so,tkscreencast.so}; do
  needed=$(objdump -p "$binary" | awk '$1 == "NEEDED" { print $2 }')
  [ -n "$needed" ] || fail "objdump found no needed libraries in $binary"
  for lib in $needed; do
    path=$(awk -v lib="$lib" '$1 == lib && /x86-64/ && !found { print $NF; found = 1 }' "$scratch/ldconfig.txt")
    [ -n "$path" ] || fail "$(basename "$binary") needs $lib, which is not installed here"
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

# Installed binaries must not look for libraries in the build tree.
for binary in "$root"/usr/lib/vantorix3/{vantorix3,kestrom,tkwebengine.so,tkscreencast.so}; do
  paths=$(objdump -p "$binary" | awk '$1 == "RPATH" || $1 == "RUNPATH" { print $2 }')
  if [[ "$paths" == *"$build"* ]]; then
    fail "$(basename "$binary") keeps a library path into $build"
  fi
done

"$source/tests/run-with-xvfb.sh" bash "$0" --start "$root" "$scratch"

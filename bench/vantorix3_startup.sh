#!/usr/bin/env bash
# Start-up of vantorix3 against a Qt hello world, under its own Xvfb: the time from launch until
# the program's window is mapped, for a program folder of 3 bitmaps and one of many files. With
# a second program (the one before a change) both are measured side by side; the programs take
# turns in every round so that drift in the machine falls on all of them alike.
#
#   bench/vantorix3_startup.sh [--runs N] [--files N] [--before-rev REV | --before PROGRAM] [BUILD]
#
# --runs N       rounds (default 15); --files N  files in the large folder (default 1000)
# --before-rev   builds vantorix3 from a git revision of this repository (kept in BUILD/before-*)
# --before       an already built vantorix3 to compare with
set -euo pipefail

args=("$@")
runs=15
files=1000
before=
before_rev=
build=build/dev
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs=$2; shift ;;
    --files) files=$2; shift ;;
    --before) before=$2; shift ;;
    --before-rev) before_rev=$2; shift ;;
    *) build=$1 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")/.." && pwd)
cd "$here"
build=$(cd "$build" && pwd)

if [ "${STARTUP_INNER:-}" != 1 ]; then
  cmake --build "$build" --target vantorix3 hello_world startup_timer -j "$(nproc)" >/dev/null
  if [ -n "$before_rev" ]; then
    sha=$(git rev-parse --short "$before_rev^{commit}")
    src=$build/before-$sha/src
    if [ ! -x "$build/before-$sha/build/bin/vantorix3" ]; then
      echo "building vantorix3 at $before_rev ($sha)" >&2
      rm -rf "$src" && mkdir -p "$src"
      git archive "$sha" | tar -x -C "$src"
      cmake -S "$src" -B "$build/before-$sha/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_FLAGS="-Wall -Wextra -Wpedantic" -DBUILD_TESTING=OFF -DBUILD_BENCHMARKS=OFF >/dev/null
      cmake --build "$build/before-$sha/build" --target vantorix3 -j "$(nproc)" >/dev/null
    fi
    before=$build/before-$sha/build/bin/vantorix3
    args+=(--before "$before")
  fi
  STARTUP_INNER=1 exec tests/run-with-xvfb.sh bash "$0" "${args[@]}"
fi

export QT_LOGGING_RULES="qt.webenginecontext.info=false"
# The work folder sits in the build folder: the many-files folder links the build's bitmap, and
# a hard link cannot cross to another file system (/tmp often is one).
work=$(mktemp -d "$build/startup.XXXXXX")
trap 'rm -rf "$work"' EXIT
timer=$build/bench/startup_timer
bitmaps=("$build"/bin/*.bmp)

# Each program gets its own copies of the two folders, with the executable inside, since it lists
# the folder it runs from.
variants=(hello)
declare -A program
program[hello]=$build/bench/hello_world
make_folders() { # name executable
  local name=$1 exe=$2
  mkdir -p "$work/$name-3" "$work/$name-many"
  cp "$exe" "$work/$name-3/vantorix3"
  cp "$exe" "$work/$name-many/vantorix3"
  cp "${bitmaps[@]}" "$work/$name-3/"
  for i in $(seq 1 "$files"); do
    ln "${bitmaps[0]}" "$(printf '%s/%s-many/test%04d.bmp' "$work" "$name" "$i")"
  done
  program[$name-3]=$work/$name-3/vantorix3
  program[$name-many]=$work/$name-many/vantorix3
}
if [ -n "$before" ]; then
  [ -x "$before" ] || { echo "vantorix3_startup: no program at $before" >&2; exit 1; }
  make_folders before "$before"
  variants+=(before-3 before-many)
fi
make_folders after "$build/bin/vantorix3"
variants+=(after-3 after-many)

declare -A times
title_of() { case "$1" in hello) echo "Hello World" ;; *) echo "Vantorix 3" ;; esac; }
n=${#variants[@]}
start() { "$timer" "$(title_of "$1")" 20000 "${program[$1]}" || { echo "vantorix3_startup: $1 did not map its window" >&2; exit 1; }; }
# Every program once untimed, so that all of them start from a warm file cache.
for v in "${variants[@]}"; do start "$v" >/dev/null; done
for round in $(seq 0 $(( runs - 1 ))); do
  for k in $(seq 0 $(( n - 1 ))); do
    v=${variants[$(( (k + round) % n ))]}
    times[$v]+="$(start "$v") "
  done
done

# spread_of "TIMES": min, median and max of the times, the median of an even count the mean of the
# middle two.
spread_of() { printf '%s\n' $1 | sort -n | awk '{ v[NR] = $1 } END { print v[1], (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR] }'; }
read -r _ hello_median _ <<<"$(spread_of "${times[hello]}")"
label_of() {
  case "$1" in
    hello) echo "Qt hello world" ;;
    before-3) echo "vantorix3 before, 3 bitmaps" ;;
    before-many) echo "vantorix3 before, $files files" ;;
    after-3) echo "vantorix3 after, 3 bitmaps" ;;
    after-many) echo "vantorix3 after, $files files" ;;
  esac
}
echo "start-up until the window is mapped, ms; $runs rounds, the programs taking turns in each"
printf '%-34s %8s %8s %8s %14s\n' "program" min median max "median / hello"
for v in "${variants[@]}"; do
  read -r lo median hi <<<"$(spread_of "${times[$v]}")"
  awk -v l="$(label_of "$v")" -v lo="$lo" -v m="$median" -v hi="$hi" -v h="$hello_median" \
    'BEGIN { printf "%-34s %8.1f %8.1f %8.1f %14.2f\n", l, lo, m, hi, m / h }'
done

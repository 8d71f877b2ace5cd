#!/usr/bin/env bash
# Compares the main windows of two builds of the programs as they first appear, pixel for pixel, at
# 100 % and at 200 % (QT_SCALE_FACTOR=2): the window's contents and the icon it publishes
# (_NET_WM_ICON). A change meant to leave the windows as they were must pass this.
#
#   scripts/compare-start-windows.sh BEFORE_BIN AFTER_BIN
#
# Each *_BIN is a program folder holding vantorix3 and kestrom (a build's bin/). The focused text
# box's caret blinks, so each window is captured over more than a blink period and the sets of
# distinct pictures are compared. Exits non-zero on any difference, naming it.
set -euo pipefail
cd "$(dirname "$0")/.."
if [ -z "${COMPARE_SCALE:-}" ]; then
  [ $# -eq 2 ] || { echo "usage: $0 BEFORE_BIN AFTER_BIN" >&2; exit 2; }
  before=$(cd "$1" && pwd) after=$(cd "$2" && pwd)
  COMPARE_SCALE=1 tests/run-with-xvfb.sh "$0" "$before" "$after"
  COMPARE_SCALE=2 exec tests/run-with-xvfb.sh --scale 2 --size 1280x1024 "$0" "$before" "$after"
fi
before=$1 after=$2 scale=$COMPARE_SCALE

. scripts/x11-windows.sh

work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# capture LABEL FOLDER PROGRAM TITLE: starts the program from a copy of the folder and writes
# LABEL-N.png, one per distinct picture of its window, and LABEL.icon, the published icon.
capture() {
  local label=$1 folder=$2 program=$3 title=$4
  mkdir -p "$work/$label.dir"
  cp "$folder/$program" "$folder"/*.bmp "$work/$label.dir/"
  "$work/$label.dir/$program" &
  local pid=$!
  local id
  id=$(window_named "$title")
  # Half a second for the first paint, then 1.5 s of pictures, 0.1 s apart, which covers the
  # caret's blink. A picture taken before the paint would show as a distinct picture of its own
  # and fail the comparison, never pass it.
  sleep 0.5
  local i
  for i in $(seq 1 15); do
    import -window "$id" "$work/$label.shot$i.png"
    sleep 0.1
  done
  xprop -id "$id" _NET_WM_ICON >"$work/$label.icon"
  kill "$pid"
  wait "$pid" 2>/dev/null || true
  # The distinct pictures, by their pixels.
  local n=0 shot seen
  for shot in "$work/$label".shot*.png; do
    seen=0
    for kept in "$work/$label"-*.png; do
      [ -e "$kept" ] || continue
      if [ "$(compare -metric AE "$shot" "$kept" null: 2>&1 || true)" = 0 ]; then seen=1; break; fi
    done
    [ $seen = 1 ] || { n=$((n + 1)); cp "$shot" "$work/$label-$n.png"; }
  done
}

status=0
for entry in "vantorix3|^Vantorix 3: Featuring" "kestrom|^Kestrom 1.0$"; do
  program=${entry%%|*} title=${entry#*|}
  capture "before-$program" "$before" "$program" "$title"
  capture "after-$program" "$after" "$program" "$title"
  b=("$work/before-$program"-*.png) a=("$work/after-$program"-*.png)
  if [ ${#b[@]} -ne ${#a[@]} ]; then
    echo "$program at ${scale}00 %: ${#b[@]} distinct pictures before, ${#a[@]} after" >&2
    status=1
  else
    # Every picture before has its equal after (the pictures after are as many and distinct).
    for shot in "${b[@]}"; do
      found=0
      for other in "${a[@]}"; do
        if [ "$(compare -metric AE "$shot" "$other" null: 2>&1 || true)" = 0 ]; then found=1; break; fi
      done
      if [ $found = 0 ]; then
        echo "$program at ${scale}00 %: $(basename "$shot") has no equal after the change" >&2
        mkdir -p build/compare-start-windows
        cp "$shot" "build/compare-start-windows/$program-${scale}00-before.png"
        cp "${a[0]}" "build/compare-start-windows/$program-${scale}00-after.png"
        status=1
      fi
    done
  fi
  if ! cmp -s "$work/before-$program.icon" "$work/after-$program.icon"; then
    echo "$program at ${scale}00 %: the published icon differs" >&2
    status=1
  fi
  [ $status = 0 ] && echo "$program at ${scale}00 %: identical (${#a[@]} distinct pictures, $(wc -c <"$work/after-$program.icon") bytes of icon property)"
done
exit $status

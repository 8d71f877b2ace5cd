#!/usr/bin/env bash
# Soak: consecutive test runs in one video tester under its own Xvfb, timing each run and sampling
# resident memory, once with the console writing its whole text back on every line (the
# reference, as before) and once appending; the two are printed side by side. First comes the
# cost of one console line at several console lengths, both ways.
#
#   bench/vantorix3_soak.sh [--bitmaps N] [--no-line-cost] [RUNS, default 1000] [BUILD, default build/dev]
#
# --bitmaps N tests a folder of N bitmaps, copies of the program's own, instead of the program folder.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=1000
build=build/dev
bitmaps=
line_cost=1
positional=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bitmaps) bitmaps=$2; shift ;;
    --no-line-cost) line_cost=0 ;;
    *) positional+=("$1") ;;
  esac
  shift
done
[ ${#positional[@]} -ge 1 ] && runs=${positional[0]}
[ ${#positional[@]} -ge 2 ] && build=${positional[1]}
cmake --build "$build" --target vantorix3_soak -j "$(nproc)" >/dev/null
soak=$build/bench/vantorix3_soak
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
folder_args=()
if [ -n "$bitmaps" ]; then
  mkdir "$work/folder"
  sources=("$build"/bin/*.bmp)
  [ ${#sources[@]} -gt 0 ] && [ -e "${sources[0]}" ] || { echo "vantorix3_soak: no bitmaps in $build/bin" >&2; exit 1; }
  for i in $(seq 1 "$bitmaps"); do
    cp "${sources[$(( (i - 1) % ${#sources[@]} ))]}" "$(printf '%s/folder/bitmap%04d.bmp' "$work" "$i")"
  done
  folder_args=(--folder "$work/folder")
fi
# Every part runs and is printed even when one fails; the script fails if any of them did.
status=0
if [ $line_cost -eq 1 ]; then
  tests/run-with-xvfb.sh "$soak" --line-cost || status=1
  echo
fi
tests/run-with-xvfb.sh "$soak" --whole-text "${folder_args[@]}" "$runs" >"$work/before" || status=1
tests/run-with-xvfb.sh "$soak" "${folder_args[@]}" "$runs" >"$work/after" || status=1
echo "$runs test runs, each in a fresh process's own Xvfb, one console kind after the other"
paste -d '' "$work/before" <(cut -c39- "$work/after")
[ $status -eq 0 ] || echo "FAILED: a part of the soak failed (see above)"
exit $status

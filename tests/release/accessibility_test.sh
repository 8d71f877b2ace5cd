#!/usr/bin/env bash
# Starts vantorix3 on a session bus with the accessibility bus, under the caller's X display, and
# reads its windows and then kestrom's through AT-SPI (accessibility_test.py).
#
# Usage: accessibility_test.sh <program-folder>   (under run-with-xvfb.sh)
set -euo pipefail
here=$(dirname "$(realpath "$0")")

if [ "${1:-}" != "--on-bus" ]; then
  exec bash "$here/../support/with-accessibility-bus.sh" bash "$0" --on-bus "$1"
fi
folder=$2

pids=()
scratch=$(mktemp -d)
# However the test ends, the programs go and so do their logs.
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$scratch"
}
trap cleanup EXIT
trap 'exit 1' TERM INT

"$folder/vantorix3" >"$scratch/vantorix3.log" 2>&1 &
pids+=($!)

status=0
# Debian's own Python, which python3-pyatspi installs into. It starts kestrom itself, once it has
# read vantorix3.
KESTROM_PROGRAM="$folder/kestrom" KESTROM_LOG="$scratch/kestrom.log" \
  timeout 120 /usr/bin/python3 "$here/accessibility_test.py" || status=$?
if [ $status -ne 0 ]; then
  cat "$scratch"/*.log >&2
fi
exit $status

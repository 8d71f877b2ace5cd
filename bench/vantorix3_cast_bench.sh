#!/usr/bin/env bash
# The artifact-test cycle of a 200 x 200 bitmap in Wayland sessions of its own: under sway with
# the screen-cast portal, read from the monitor's frames beside the X server's copy in one run,
# and under Weston, which has no portal, from the X server's copy. Fails when either run reports
# a failure.
# Usage: bench/vantorix3_cast_bench.sh [build folder, default build/dev] [rounds, default 25]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 2 ]; then
  echo "usage: bench/vantorix3_cast_bench.sh [build folder, default build/dev] [rounds, default 25]" >&2
  exit 2
fi
build=${1:-build/dev}
rounds=()
[ $# -ge 2 ] && rounds=("$2")
cmake --build "$build" --target vantorix3_cast_bench screencopy_dmabuf_shim tkscreencast -j "$(nproc)" >/dev/null
status=0
echo "== sway with the screen-cast portal (60 Hz)"
CAST_EXPECTED=1 tests/run-with-sway.sh --preload "$build/tests/screencopy_dmabuf_shim.so" \
  "$build/bench/vantorix3_cast_bench" "${rounds[@]}" || status=1
echo "== Weston, no portal"
tests/run-with-weston.sh "$build/bench/vantorix3_cast_bench" "${rounds[@]}" || status=1
exit $status

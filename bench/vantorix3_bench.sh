#!/usr/bin/env bash
# Times artifact-test cycles of several sizes through the real windows against bare xcb loops, under
# its own Xvfb, at 100 % and at 200 %. Fails when either run reports a failure.
# Usage: bench/vantorix3_bench.sh [build folder, default build/dev] [rounds of each size, default 25]
set -euo pipefail
cd "$(dirname "$0")/.."
if [ $# -gt 2 ]; then
  echo "usage: bench/vantorix3_bench.sh [build folder, default build/dev] [rounds of each size, default 25]" >&2
  exit 2
fi
build=${1:-build/dev}
rounds=()
[ $# -ge 2 ] && rounds=("$2")
cmake --build "$build" --target vantorix3_cycle_bench -j "$(nproc)" >/dev/null
status=0
echo "== at 100 %"
tests/run-with-xvfb.sh "$build/bench/vantorix3_cycle_bench" "${rounds[@]}" || status=1
echo "== at 200 % (QT_SCALE_FACTOR=2)"
tests/run-with-xvfb.sh --scale 2 "$build/bench/vantorix3_cycle_bench" "${rounds[@]}" || status=1
exit $status

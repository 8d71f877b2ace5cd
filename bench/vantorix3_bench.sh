#!/usr/bin/env bash
# Times artifact-test cycles of several sizes through the real windows against bare xcb loops, under
# its own Xvfb, at 100 % and at 200 %.
# Usage: bench/vantorix3_bench.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cmake --build "$build" --target vantorix3_cycle_bench -j "$(nproc)" >/dev/null
echo "== at 100 %"
tests/run-with-xvfb.sh "$build/bench/vantorix3_cycle_bench" "$@"
echo "== at 200 % (QT_SCALE_FACTOR=2)"
tests/run-with-xvfb.sh --scale 2 "$build/bench/vantorix3_cycle_bench" "$@"

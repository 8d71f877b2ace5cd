#!/usr/bin/env bash
# Times one artifact-test cycle through the real windows against a bare xcb loop, under its own Xvfb.
# Usage: bench/vantorix3_bench.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
cmake --build "$build" --target vantorix3_cycle_bench -j "$(nproc)" >/dev/null
exec tests/run-with-xvfb.sh "$build/bench/vantorix3_cycle_bench"

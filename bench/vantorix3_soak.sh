#!/usr/bin/env bash
# Soak: consecutive test runs in one video tester under its own Xvfb, sampling resident memory.
# Usage: bench/vantorix3_soak.sh [runs, default 100] [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-100}
build=${2:-build/dev}
cmake --build "$build" --target vantorix3_soak -j "$(nproc)" >/dev/null
exec tests/run-with-xvfb.sh "$build/bench/vantorix3_soak" "$runs"

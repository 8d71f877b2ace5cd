#!/usr/bin/env bash
# Runs the stability tester's benchmark under its own Xvfb server.
# Usage: bench/kestrom_bench.sh [build-folder] [--rss-seconds=N] [benchmark options...]
# The build folder defaults to build/dev; --rss-seconds sets the length of the memory sample.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
[ $# -gt 0 ] && shift
bin=$build/bench/kestrom_bench
if [ ! -x "$bin" ]; then
  echo "kestrom_bench.sh: $bin is missing; build the kestrom_bench target first" >&2
  exit 1
fi
exec "$root/tests/run-with-xvfb.sh" "$bin" "$@"

#!/usr/bin/env bash
# Takes the stability tester's screenshots under its own Xvfb with a window manager.
# Usage: scripts/kestrom-screenshots.sh [build-folder] [output-folder] [image counts...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$root/build/dev}
out=${2:-$root/build/screenshots}
[ $# -gt 0 ] && shift
[ $# -gt 0 ] && shift
mkdir -p "$out"
exec "$root/tests/run-with-xvfb.sh" --wm "$build/bench/kestrom_screenshots" "$out" "$@"

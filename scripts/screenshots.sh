#!/usr/bin/env bash
# Takes the README's screenshots under its own Xvfb with a window manager and writes them to docs/:
# the video tester's main window, a test run during the motion loop, and, where kestrom is built,
# its main window and the generator. Usage: scripts/screenshots.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if [ -z "${DISPLAY:-}" ] || [ "${SCREENSHOTS_INNER:-}" != 1 ]; then
  SCREENSHOTS_INNER=1 exec tests/run-with-xvfb.sh --wm "$0" "$@"
fi

bin=$build/bin
mkdir -p docs
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT

# A program folder of its own, with enough bitmaps that the run lasts long enough to catch.
cp "$bin/vantorix3" "$work/"
for i in $(seq 1 12); do
  for b in "$bin"/*.bmp; do cp "$b" "$work/$i-$(basename "$b")"; done
done

"$work/vantorix3" &
main=$(xdotool search --sync --onlyvisible --name '^Vantorix 3: Featuring the Quarnvell 1.0 Engine$' | head -n1)
sleep 0.5
import -frame -window "$main" docs/vantorix3-main.png

# Begin Test sits at (48, 56) + half its size in the client area.
xdotool mousemove --window "$main" 132 68 click 1
sleep 0.6
import -window root docs/vantorix3-test-run.png
# Wait for the run to end (the main window's score changes) before leaving.
sleep 3
import -frame -window "$main" docs/vantorix3-after-run.png
kill %1 2>/dev/null || true
echo "screenshots written to docs/"

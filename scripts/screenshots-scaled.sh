#!/usr/bin/env bash
# Takes the video tester's screenshots on a screen scaled to 200 % (QT_SCALE_FACTOR=2 on a 1280 x 1024
# screen, with a window manager): the main window, and a test run during the motion loop, in which
# the 200 x 200 test bitmaps still cover 200 x 200 screen pixels. Writes them to docs/.
# Usage: scripts/screenshots-scaled.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if [ -z "${DISPLAY:-}" ] || [ "${SCREENSHOTS_INNER:-}" != 1 ]; then
  SCREENSHOTS_INNER=1 exec tests/run-with-xvfb.sh --wm --scale 2 --size 1280x1024 "$0" "$@"
fi

bin=$build/bin
mkdir -p docs
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null; rm -rf "$work"' EXIT
cp "$bin/vantorix3" "$work/"
for i in $(seq 10 45); do cp "$bin/colourbars.bmp" "$work/$i-colourbars.bmp"; done

"$work/vantorix3" &
main=$(xdotool search --sync --onlyvisible --name '^Vantorix 3: Featuring the Quarnvell 1.0 Engine$' | head -n1)
sleep 0.5
import -frame -window "$main" docs/vantorix3-main-200.png

# Begin Test sits at (48, 56) + half its size in logical pixels of the client area: twice that here.
xdotool mousemove --window "$main" 264 136 click 1
sleep 0.8
import -window root docs/vantorix3-test-run-200.png
sleep 3
echo "scaled screenshots written to docs/"

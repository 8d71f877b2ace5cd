#!/usr/bin/env bash
# Takes the README's screenshots under its own Xvfb with a window manager and writes them to docs/:
# the video tester's main window, a test run during the motion loop and the result, and the
# stability tester's windows and generator; then the video tester's main window and a test run
# again on a screen scaled to 200 % (QT_SCALE_FACTOR=2 on 1280 x 1024), where the 200 x 200 test
# bitmaps still cover 200 x 200 screen pixels. Usage: scripts/screenshots.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if [ -z "${DISPLAY:-}" ] || [ -z "${SCREENSHOTS_SCALE:-}" ]; then
  SCREENSHOTS_SCALE=1 tests/run-with-xvfb.sh --wm "$0" "$@"
  SCREENSHOTS_SCALE=2 exec tests/run-with-xvfb.sh --wm --scale 2 --size 1280x1024 "$0" "$@"
fi
scale=$SCREENSHOTS_SCALE
suffix=
[ "$scale" = 1 ] || suffix=-${scale}00

. scripts/x11-windows.sh

bin=$build/bin
mkdir -p docs
work=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$work"' EXIT

# A program folder of its own, with enough bitmaps that the run lasts long enough to catch (a few
# seconds: a bitmap takes some 25 ms); all of them colour bars, so that the picture is
# recognisable whichever one is on screen.
cp "$bin/vantorix3" "$work/"
for i in $(seq 100 299); do cp "$bin/colourbars.bmp" "$work/$i-colourbars.bmp"; done

# until_run_ends PID: waits, at most 60 s, until the program shows one window only (the test
# window has gone).
until_run_ends() {
  for _ in $(seq 1 600); do
    [ "$(xdotool search --onlyvisible --pid "$1" 2>/dev/null | wc -l)" -le 1 ] && return 0
    sleep 0.1
  done
  echo "screenshots: the test run did not end within 60 s" >&2
  return 1
}

"$work/vantorix3" &
program=$!
main=$(window_named '^Vantorix 3: Featuring the Quarnvell 1.0 Engine$')
sleep 0.5
import -frame -window "$main" "docs/vantorix3-main$suffix.png"

# Begin Test sits at (48, 56) + half its size in logical pixels of the client area.
xdotool mousemove --window "$main" $((132 * scale)) $((68 * scale)) click 1
sleep 0.8
import -window root "docs/vantorix3-test-run$suffix.png"
# Wait for the run to end (the main window then shows the score) before leaving.
until_run_ends "$program"
sleep 0.3
if [ "$scale" != 1 ]; then
  echo "screenshots at ${scale}00 % written to docs/"
  exit 0
fi
import -frame -window "$main" docs/vantorix3-after-run.png

# The chat window with its page and one message typed into it.
cp "$bin/chat.htm" "$bin/tkwebengine.so" "$work/"
xdotool mousemove --window "$main" 132 92 click 1
chat=$(window_named '^Vantorix Chat$')
sleep 4
xdotool mousemove --window "$chat" 250 315 click 1
xdotool type --delay 20 "Hello from the screenshot script"
xdotool key Return
sleep 1
import -frame -window "$chat" docs/chat-window.png
kill %1 2>/dev/null || true

# The stability tester: its main and about windows, and the generator after the third image
# (level 2, the logarithm) and after the 116th (level 40, the arctangent).
cmake --build "$build" --target kestrom_screenshots -j "$(nproc)" >/dev/null
mkdir -p "$work/kestrom"
"$build/bench/kestrom_screenshots" "$work/kestrom" 3 116
cp "$work/kestrom/kestrom-image3.png" docs/kestrom-level2.png
cp "$work/kestrom/kestrom-image116.png" docs/kestrom-level40.png
cp "$work/kestrom/kestrom-main.png" "$work/kestrom/kestrom-about.png" docs/
cp "$work/kestrom/kestrom-calculation-error.png" docs/
echo "screenshots written to docs/"

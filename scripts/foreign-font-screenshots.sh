#!/usr/bin/env bash
# Screenshots of both main windows and the stability tester's generator on a desktop that is not
# ours: the qt6ct theme sets a large italic serif as the application font, and a fontconfig file
# hides the Liberation faces. Written to docs/foreign-font-*.png.
# Usage: scripts/foreign-font-screenshots.sh [build folder, default build/dev]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build/dev}
if [ "${SCREENSHOTS_INNER:-}" != 1 ]; then
  SCREENSHOTS_INNER=1 FONTCONFIG_FILE=$PWD/tests/release/no-liberation.conf \
    exec tests/run-with-xvfb.sh --wm tests/release/with_qt6ct.sh "$0" "$@"
fi

. scripts/x11-windows.sh

bin=$build/bin
mkdir -p docs
trap 'kill $(jobs -p) 2>/dev/null || true' EXIT

# shoot <window> <file>: the window with its frame; a window still being mapped is tried again.
shoot() {
  for _ in 1 2 3; do
    import -frame -window "$1" "$2" 2>/dev/null && return 0
    sleep 1
  done
  echo "foreign-font-screenshots: could not take $2" >&2
  return 1
}

"$bin/vantorix3" &
main=$(window_named '^Vantorix 3: Featuring the Quarnvell 1.0 Engine$')
sleep 1
shoot "$main" docs/foreign-font-vantorix3-main.png
kill %1

"$bin/kestrom" &
kestrom=$(window_named '^Kestrom 1.0$')
sleep 1
shoot "$kestrom" docs/foreign-font-kestrom-main.png
# "Begin Fractal Testing!" lies at (104, 88) in the client area, 153 x 25 pixels.
xdotool mousemove --window "$kestrom" 180 100 click 1
generator=$(window_named '^Generating Fractals\.\.\.$')
sleep 2
shoot "$generator" docs/foreign-font-kestrom-generator.png
echo "screenshots written to docs/foreign-font-*.png"

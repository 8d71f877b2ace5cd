#!/usr/bin/env bash
# Runs a command on an X screen of 2048 x 768 split into two monitors side by side, "Left100" at
# 100 % and "Right200" at 200 % (Qt's per-screen factors), as a desktop with a second monitor of
# another scale has them. Run it under run-with-xvfb.sh --size 2048x768.
set -eu
xrandr --setmonitor Left100 1024/271x768/203+0+0 screen
xrandr --setmonitor Right200 1024/271x768/203+1024+0 none
xrandr --listmonitors | grep -q Right200 || { echo "with-two-monitors: the monitors were not made" >&2; exit 1; }
export QT_SCREEN_SCALE_FACTORS="Left100=1;Right200=2"
exec "$@"

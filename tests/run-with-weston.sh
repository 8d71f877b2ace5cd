#!/usr/bin/env bash
# Runs a command in a Wayland session of its own: Weston's headless backend with Xwayland, both
# WAYLAND_DISPLAY and DISPLAY set, as in a GNOME or KDE Wayland session. X clients then run
# rootless on Xwayland, whose root window holds no picture.
set -u
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/xdg-wl.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
socket=wayland-test
log="$XDG_RUNTIME_DIR/weston.log"
weston --backend=headless-backend.so --xwayland --socket=$socket --width=1024 --height=768 --idle-time=0 \
  --log="$log" >/dev/null 2>&1 &
weston_pid=$!
display=
for _ in $(seq 1 200); do
  display=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$log" 2>/dev/null | head -n1)
  [ -n "$display" ] && break
  kill -0 "$weston_pid" 2>/dev/null || break
  sleep 0.05
done
if [ -z "$display" ]; then
  echo "run-with-weston: weston with Xwayland did not start" >&2
  cat "$log" >&2
  kill "$weston_pid" 2>/dev/null
  exit 1
fi
export WAYLAND_DISPLAY=$socket DISPLAY=$display
export QT_QPA_PLATFORM=xcb # test programs take X11 here, as our programs choose it themselves

"$@"
status=$?
kill "$weston_pid" 2>/dev/null
wait "$weston_pid" 2>/dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit $status

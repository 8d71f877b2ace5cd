#!/usr/bin/env bash
# Runs a command in a Wayland session of its own: Weston's headless backend with Xwayland, both
# WAYLAND_DISPLAY and DISPLAY set, as in a GNOME or KDE Wayland session. X clients then run
# rootless on Xwayland, whose root window holds no picture.
# With --screenshots (before the command) the compositor renders in software and lets clients
# take screenshots (weston-screenshooter), and TEST_COMPOSITOR_SCREENSHOTS=1 tells the command so.
set -u
screenshots=()
if [ "${1:-}" = "--screenshots" ]; then
  screenshots=(--debug --use-pixman)
  export TEST_COMPOSITOR_SCREENSHOTS=1
  shift
fi
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/xdg-wl.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
weston_pid= command_pid=
# Whatever ends the run, the command and the compositor go, and so do the scratch files.
cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

socket=wayland-test
log="$XDG_RUNTIME_DIR/weston.log"
weston --backend=headless-backend.so --xwayland --socket=$socket --width=1024 --height=768 --idle-time=0 \
  "${screenshots[@]}" --log="$log" >/dev/null 2>&1 &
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
  exit 1
fi
export WAYLAND_DISPLAY=$socket DISPLAY=$display
export QT_QPA_PLATFORM=xcb # test programs take X11 here, as our programs choose it themselves

# In the background, so that an INT or a TERM ends the run at once and its cleanup ends the command.
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit $status

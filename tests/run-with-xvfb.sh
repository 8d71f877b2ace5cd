#!/usr/bin/env bash
# Runs a command under its own Xvfb server (and, with --wm, the openbox window manager), so that
# tests get real X windows, real moves and real screen readback without any display of the user's.
set -u
wm=0
if [ "${1:-}" = "--wm" ]; then wm=1; shift; fi

export XDG_RUNTIME_DIR=$(mktemp -d /tmp/xdg-test.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
fdfile=$(mktemp)
exec 3>"$fdfile"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 100); do
  [ -s "$fdfile" ] && break
  sleep 0.05
done
display=$(head -n1 "$fdfile")
exec 3>&-
rm -f "$fdfile"
if [ -z "$display" ]; then
  echo "run-with-xvfb: Xvfb did not start" >&2
  cat "$XDG_RUNTIME_DIR/xvfb.log" >&2
  kill "$xvfb_pid" 2>/dev/null
  exit 1
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

wm_pid=
if [ $wm -eq 1 ]; then
  openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
  wm_pid=$!
  # Wait until the window manager has announced itself on the root window.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi

"$@"
status=$?
[ -n "$wm_pid" ] && kill "$wm_pid" 2>/dev/null
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit $status

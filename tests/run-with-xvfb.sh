#!/usr/bin/env bash
# Runs a command under its own Xvfb server, so that tests get real X windows, real moves and real
# screen readback without any display of the user's. Options, before the command:
#   --wm           with the openbox window manager
#   --compositor   with the picom compositing manager (windows drawn off screen, then composed)
#   --dpi N        the desktop's scale published as Xft.dpi (144 is 150 %, 192 is 200 %)
#   --scale F      Qt's own scale factor (QT_SCALE_FACTOR)
#   --monitors     two monitors side by side, each of the screen's size: one X screen twice as wide,
#                  split in two with RandR monitors (the left one primary), as Qt and a window
#                  manager see a desktop on two monitors
#   --size WxH     the screen's size in pixels (1024x768 unless given; with --monitors, each one's)
# A desktop asked for that cannot be had fails the run before the command starts: the command
# never runs on a desktop other than the one it was given.
set -u
wm=0 compositor=0 dpi= scale= monitors=0 size=1024x768
while [ $# -gt 0 ]; do
  case "$1" in
    --wm) wm=1 ;;
    --compositor) compositor=1 ;;
    --dpi) dpi=$2; shift ;;
    --scale) scale=$2; shift ;;
    --monitors) monitors=1 ;;
    --size) size=$2; shift ;;
    *) break ;;
  esac
  shift
done

export XDG_RUNTIME_DIR=$(mktemp -d /tmp/xdg-test.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
fdfile=$(mktemp)
xvfb_pid= command_pid= own_lock=
helpers=()
# Whatever ends the run, the command, the helpers and the server go, and so do the scratch files.
cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
  for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -f "$fdfile" ${own_lock:+"$own_lock"}
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Fails the run before the command starts, with the log of the helper that let it down.
fail() {
  echo "run-with-xvfb: $1" >&2
  [ -n "${2:-}" ] && [ -f "$2" ] && cat "$2" >&2
  exit 1
}

width=${size%x*} height=${size#*x}
screens=(-screen 0 "${size}x24")
[ $monitors -eq 1 ] && screens=(-screen 0 "$((2 * width))x${height}x24")
exec 3>"$fdfile"
# -noreset keeps the resources (Xft.dpi) when the last client goes.
Xvfb -displayfd 3 "${screens[@]}" -noreset -nolisten tcp >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 1 600); do
  [ -s "$fdfile" ] && break
  sleep 0.05
done
display=$(head -n1 "$fdfile")
exec 3>&-
[ -n "$display" ] || fail "Xvfb did not start" "$XDG_RUNTIME_DIR/xvfb.log"
# Xvfb picking its own number writes no lock file, which is all that Weston's Xwayland (started
# alongside by other tests) looks at before it takes a number: the lock is written here, so that
# Weston leaves this display alone (run-with-weston.sh makes sure of it where the lock came too late).
lock=/tmp/.X$display-lock
if (set -C && printf '%10d\n' "$xvfb_pid" >"$lock") 2>/dev/null; then
  own_lock=$lock
fi
export DISPLAY=":$display"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY

if [ $monitors -eq 1 ]; then
  # Sizes in millimetres as a 96 dpi monitor has them; the left monitor holds the screen's output.
  mm="$((width * 254 / 960))x$((height * 254 / 960))"
  geometry="${width}/${mm%x*}x${height}/${mm#*x}"
  xrandr --setmonitor left "$geometry+0+0" screen >/dev/null 2>&1 || fail "xrandr could not make the left monitor"
  xrandr --setmonitor right "$geometry+$width+0" none >/dev/null 2>&1 || fail "xrandr could not make the right monitor"
  listed=$(xrandr --listmonitors 2>/dev/null)
  echo "$listed" | grep -qx "Monitors: 2" || fail "the screen is not split in two monitors: $listed"
  # Tests of the monitors check that they see as many as were made.
  export TEST_MONITORS=2
fi

if [ -n "$dpi" ]; then
  echo "Xft.dpi: $dpi" | xrdb -merge || fail "xrdb could not publish Xft.dpi"
  xrdb -query | grep -qx "Xft.dpi:[[:space:]]*$dpi" || fail "Xft.dpi is not $dpi after publishing it"
fi
[ -n "$scale" ] && export QT_SCALE_FACTOR=$scale

if [ $wm -eq 1 ]; then
  openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
  helpers+=($!)
  # Wait until the window manager has announced itself on the root window.
  announced=0
  for _ in $(seq 1 600); do
    kill -0 "${helpers[-1]}" 2>/dev/null || break
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
      announced=1
      break
    fi
    sleep 0.05
  done
  kill -0 "${helpers[-1]}" 2>/dev/null || fail "openbox is not running" "$XDG_RUNTIME_DIR/openbox.log"
  [ $announced -eq 1 ] || fail "openbox did not announce itself on the root window" "$XDG_RUNTIME_DIR/openbox.log"
fi
if [ $compositor -eq 1 ]; then
  picom --backend xrender --no-fading-openclose >"$XDG_RUNTIME_DIR/picom.log" 2>&1 &
  helpers+=($!)
  # Wait until its window is there: it makes it once it owns the compositing selection.
  shown=0
  for _ in $(seq 1 600); do
    kill -0 "${helpers[-1]}" 2>/dev/null || break
    if xwininfo -root -children 2>/dev/null | grep -q '"picom": ("picom"'; then
      shown=1
      break
    fi
    sleep 0.05
  done
  kill -0 "${helpers[-1]}" 2>/dev/null || fail "picom is not running" "$XDG_RUNTIME_DIR/picom.log"
  [ $shown -eq 1 ] || fail "picom did not show its window on the root window" "$XDG_RUNTIME_DIR/picom.log"
fi

# In the background, so that an INT or a TERM ends the run at once and its cleanup ends the command.
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit $status

#!/usr/bin/env bash
# Runs a command under its own Xvfb server, so that tests get real X windows, real moves and real
# screen readback without any display of the user's. Options, before the command:
#   --wm           with the openbox window manager
#   --compositor   with the picom compositing manager (windows drawn off screen, then composed)
#   --dpi N        the desktop's scale published as Xft.dpi (144 is 150 %, 192 is 200 %)
#   --scale F      Qt's own scale factor (QT_SCALE_FACTOR)
#   --monitors     two monitors side by side on one X screen (Xinerama)
#   --size WxH     the screen's size in pixels (1024x768 unless given)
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
screens=(-screen 0 "${size}x24")
[ $monitors -eq 1 ] && screens=(-screen 0 1024x768x24 -screen 1 1280x1024x24 +xinerama)
fdfile=$(mktemp)
exec 3>"$fdfile"
# -noreset keeps the resources (Xft.dpi) when the last client goes.
Xvfb -displayfd 3 "${screens[@]}" -noreset -nolisten tcp >"$XDG_RUNTIME_DIR/xvfb.log" 2>&1 &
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

if [ -n "$dpi" ]; then
  echo "Xft.dpi: $dpi" | xrdb -merge
fi
[ -n "$scale" ] && export QT_SCALE_FACTOR=$scale

helpers=()
if [ $wm -eq 1 ]; then
  openbox --sm-disable >"$XDG_RUNTIME_DIR/openbox.log" 2>&1 &
  helpers+=($!)
  # Wait until the window manager has announced itself on the root window.
  for _ in $(seq 1 100); do
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id' && break
    sleep 0.05
  done
fi
if [ $compositor -eq 1 ]; then
  picom --backend xrender --no-fading-openclose >"$XDG_RUNTIME_DIR/picom.log" 2>&1 &
  helpers+=($!)
  # Wait until it owns the compositing selection of screen 0.
  for _ in $(seq 1 100); do
    xprop -root 2>/dev/null | grep -q '_NET_WM_CM_S0\|_XROOTPMAP' && break
    [ -n "$(xwininfo -root -children 2>/dev/null | grep -i picom)" ] && break
    sleep 0.05
  done
  sleep 0.3
fi

"$@"
status=$?
for pid in "${helpers[@]}"; do kill "$pid" 2>/dev/null; done
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -rf "$XDG_RUNTIME_DIR"
exit $status

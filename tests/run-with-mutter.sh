#!/usr/bin/env bash
# Runs a command in a headless mutter session of its own (one virtual monitor, software
# rendering) with Xwayland, PipeWire, WirePlumber and the screen-cast portal (xdg-desktop-portal
# with its GNOME backend), both WAYLAND_DISPLAY and DISPLAY set, on a session bus of its own with
# the accessibility bus. Options, before the command:
#   --refuse      the user cancels the portal's "Screen Share" dialog
#   --no-portal   no portal at all on the bus
# The GNOME backend asks the user in a dialog before every cast. A user of our own answers it
# through AT-SPI, as a screen reader's user would: choosing the monitor and pressing Share (or
# Cancel with --refuse), every time it appears while the command runs.
set -u
here=$(cd "$(dirname "$0")" && pwd)
portal=1 answer=share
while [ $# -gt 0 ]; do
  case "$1" in
    --refuse) answer=cancel ;;
    --no-portal) portal=0 ;;
    *) break ;;
  esac
  shift
done
session_name=run-with-mutter
. "$here/wayland-session.sh"

session_start_bus
session_start_pipewire
session_start_accessibility

# The command mutter starts once Xwayland is up tells the X display and its authority, and lives
# as long as mutter does.
socket=wayland-cast
XDG_SESSION_TYPE=wayland mutter --wayland --headless --virtual-monitor 1024x768 --wayland-display "$socket" -- \
  sh -c 'printf "%s\n%s\n" "$DISPLAY" "$XAUTHORITY" >"$XDG_RUNTIME_DIR/x11.new" && mv "$XDG_RUNTIME_DIR/x11.new" "$XDG_RUNTIME_DIR/x11" && exec tail --pid=$PPID -f /dev/null' \
  >"$XDG_RUNTIME_DIR/mutter.log" 2>&1 &
session_pids+=($!)
session_wait "mutter's Xwayland" 60 "${session_pids[-1]}" "$XDG_RUNTIME_DIR/mutter.log" test -s "$XDG_RUNTIME_DIR/x11"
export WAYLAND_DISPLAY=$socket DISPLAY=$(sed -n 1p "$XDG_RUNTIME_DIR/x11")
xauthority=$(sed -n 2p "$XDG_RUNTIME_DIR/x11")
[ -n "$xauthority" ] && export XAUTHORITY=$xauthority
export QT_QPA_PLATFORM=xcb # test programs take X11 here, as our programs choose it themselves
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME

if [ $portal -eq 1 ]; then
  GDK_BACKEND=wayland session_start_service xdg-desktop-portal-gnome org.freedesktop.impl.portal.desktop.gnome \
    /usr/libexec/xdg-desktop-portal-gnome --replace
  session_start_portal GNOME /usr/share/xdg-desktop-portal/portals/gnome.portal
  /usr/bin/python3 "$here/screencast/answer_share_dialog.py" "$answer" >"$XDG_RUNTIME_DIR/answer.log" 2>&1 &
  session_pids+=($!)
fi

session_run "$@"
status=$?
if [ $portal -eq 1 ] && [ "${SHOW_SESSION_LOGS:-0}" = 1 ]; then
  cat "$XDG_RUNTIME_DIR/answer.log" >&2
fi
exit $status

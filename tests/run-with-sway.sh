#!/usr/bin/env bash
# Runs a command in a headless sway session of its own (pixman renderer, no input devices) with
# Xwayland, PipeWire, WirePlumber and the screen-cast portal (xdg-desktop-portal with its wlroots
# backend, which picks the one output without asking), both WAYLAND_DISPLAY and DISPLAY set, on a
# session bus of its own with the accessibility bus. Options, before the command:
#   --preload SHIM   the library that lets the wlroots backend cast from a compositor without a
#                    GPU (screencopy_dmabuf_shim.so, built with the tests); needed for a portal
#   --scale F        the output's scale (1 unless given); the layout stays 1024 x 768
#   --no-portal      no portal at all on the bus
#   --refuse         a portal whose backend (refusing_portal.py) answers every cast "cancelled"
# sway refuses to run as root, so for a root caller it runs as the unprivileged user `nobody`, and
# for anyone else as that user; either way with its own runtime folder, and the caller's X clients
# are let in by the session's first X client.
set -u
here=$(cd "$(dirname "$0")" && pwd)
shim= scale=1 portal=1 refuse=0
while [ $# -gt 0 ]; do
  case "$1" in
    --preload) shim=$2; shift ;;
    --scale) scale=$2; shift ;;
    --no-portal) portal=0 ;;
    --refuse) refuse=1 ;;
    *) break ;;
  esac
  shift
done
session_name=run-with-sway
. "$here/wayland-session.sh"

client=$(id -un)
as_sway=()
sway_dir=$(mktemp -d /tmp/xdg-sway.XXXXXX)
session_extra_dirs+=("$sway_dir")
if [ "$(id -u)" -eq 0 ]; then
  as_sway=(runuser -u nobody --)
  chown nobody "$sway_dir"
fi
chmod 700 "$sway_dir"
# The output has the scale's device pixels, so that the layout (and Xwayland's root) stays 1024 x 768.
resolution=$(awk -v s="$scale" 'BEGIN { printf "%dx%d", 1024 * s + 0.5, 768 * s + 0.5 }')
cat >"$sway_dir/config" <<EOF
output HEADLESS-1 resolution $resolution position 0 0 scale $scale
xwayland enable
default_border none
exec sh -c 'xhost +si:localuser:$client >/dev/null && echo "\$DISPLAY" >$sway_dir/display.new && mv $sway_dir/display.new $sway_dir/display'
EOF
[ ${#as_sway[@]} -eq 0 ] || chown nobody "$sway_dir/config"

# sway's own process id is written before it starts, so that the cleanup ends sway itself: a
# runuser that is sent TERM waits 2 s for its child before it kills it.
"${as_sway[@]}" env -i PATH="$PATH" HOME="$sway_dir" XDG_RUNTIME_DIR="$sway_dir" \
  WLR_BACKENDS=headless WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  sh -c "echo \$\$ >$sway_dir/pid; exec sway -c $sway_dir/config" >"$XDG_RUNTIME_DIR/sway.log" 2>&1 &
runuser_pid=$!
session_pids+=($runuser_pid)
session_wait "sway" 30 "$runuser_pid" "$XDG_RUNTIME_DIR/sway.log" test -s "$sway_dir/pid"
session_pids+=($(cat "$sway_dir/pid"))
session_wait "sway's Xwayland" 60 "$runuser_pid" "$XDG_RUNTIME_DIR/sway.log" test -s "$sway_dir/display"
socket=$(ls "$sway_dir" | grep -m1 '^wayland-[0-9]*$')
[ -n "$socket" ] || session_fail "sway made no Wayland socket" "$XDG_RUNTIME_DIR/sway.log"
export WAYLAND_DISPLAY=$sway_dir/$socket DISPLAY=$(cat "$sway_dir/display")
export QT_QPA_PLATFORM=xcb # test programs take X11 here, as our programs choose it themselves
export XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=sway

session_start_bus
session_start_accessibility
session_start_pipewire
if [ $portal -eq 1 ] && [ $refuse -eq 1 ]; then
  # A backend of our own whose user says no to every cast.
  printf '[portal]\nDBusName=org.freedesktop.impl.portal.desktop.refusing\nInterfaces=org.freedesktop.impl.portal.ScreenCast;\nUseIn=sway;\n' \
    >"$XDG_RUNTIME_DIR/refusing.portal"
  session_start_service refusing-portal org.freedesktop.impl.portal.desktop.refusing \
    /usr/bin/python3 "$here/screencast/refusing_portal.py"
  session_start_portal sway "$XDG_RUNTIME_DIR/refusing.portal"
elif [ $portal -eq 1 ]; then
  [ -n "$shim" ] && [ -f "$shim" ] || session_fail "the portal needs --preload with the screencopy shim"
  printf '[screencast]\nchooser_type=none\noutput_name=HEADLESS-1\n' >"$XDG_RUNTIME_DIR/xdpw.conf"
  LD_PRELOAD=$shim session_start_service xdg-desktop-portal-wlr org.freedesktop.impl.portal.desktop.wlr \
    /usr/libexec/xdg-desktop-portal-wlr --replace -l INFO -c "$XDG_RUNTIME_DIR/xdpw.conf"
  session_start_portal sway /usr/share/xdg-desktop-portal/portals/wlr.portal
fi

session_run "$@"

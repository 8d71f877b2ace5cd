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
held_locks=()
# Whatever ends the run, the command and the compositor go, and so do the scratch files.
cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
  if [ -n "$weston_pid" ]; then
    kill "$weston_pid" 2>/dev/null
    wait "$weston_pid" 2>/dev/null
  fi
  rm -f "${held_locks[@]}"
  rm -rf "$XDG_RUNTIME_DIR"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

socket=wayland-test
log="$XDG_RUNTIME_DIR/weston.log"
# Whether the X display $2's abstract socket, which X clients try first, is held by process $1 or
# by nobody. Weston's Xwayland takes the first number without a lock file, and can come out sharing
# a number with an Xvfb that had just taken it (run-with-xvfb.sh, started alongside, writes its lock
# only once it knows its number): Weston then has only the socket file and clients of ":N" reach
# the Xvfb. Weston is started again then, and passes over the number whose lock is there by then.
holds_display() {
  local inodes inode
  inodes=$(awk -v name="@/tmp/.X11-unix/X$2" '$8 == name { print $7 }' /proc/net/unix 2>/dev/null)
  [ -n "$inodes" ] || return 0
  for inode in $inodes; do
    find "/proc/$1/fd" -lname "socket:\[$inode\]" 2>/dev/null | grep -q . && return 0
  done
  return 1
}

for attempt in $(seq 1 10); do
  weston --backend=headless-backend.so --xwayland --socket=$socket --width=1024 --height=768 --idle-time=0 \
    "${screenshots[@]}" --log="$log" >/dev/null 2>&1 &
  weston_pid=$!
  display=
  for _ in $(seq 1 600); do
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
  holds_display "$weston_pid" "${display#:}" && break
  echo "run-with-weston: display $display is another X server's too; starting weston again" >&2
  kill "$weston_pid" 2>/dev/null
  wait "$weston_pid" 2>/dev/null
  weston_pid=
  # That server may have written no lock (Xvfb picking its own number writes none): one is held for
  # it while this run lasts, so that the next weston passes over its number.
  if (set -C && printf '%10d\n' "$$" >"/tmp/.X${display#:}-lock") 2>/dev/null; then
    held_locks+=("/tmp/.X${display#:}-lock")
  fi
  display=
  rm -f "$log"
done
[ -n "$display" ] || { echo "run-with-weston: weston found no X display of its own in 10 attempts" >&2; exit 1; }
export WAYLAND_DISPLAY=$socket DISPLAY=$display
export QT_QPA_PLATFORM=xcb # test programs take X11 here, as our programs choose it themselves

# In the background, so that an INT or a TERM ends the run at once and its cleanup ends the command.
"$@" &
command_pid=$!
wait "$command_pid"
status=$?
command_pid=
exit $status

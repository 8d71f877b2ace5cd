# The parts a headless Wayland session with a screen-cast portal is made of, sourced by
# run-with-sway.sh and run-with-mutter.sh: a private runtime folder, a session bus that starts
# nothing by itself, PipeWire with WirePlumber, the portal, and one cleanup that ends every
# process started here, newest first, whatever ends the run. Every wait has a deadline.

session_name=${session_name:-wayland-session}
export XDG_RUNTIME_DIR=$(mktemp -d /tmp/xdg-cast.XXXXXX)
chmod 700 "$XDG_RUNTIME_DIR"
# Everything the session's services would keep (the permission store, caches) stays in here.
export HOME=$XDG_RUNTIME_DIR/home XDG_DATA_HOME=$XDG_RUNTIME_DIR/home/data \
  XDG_CONFIG_HOME=$XDG_RUNTIME_DIR/home/config XDG_CACHE_HOME=$XDG_RUNTIME_DIR/home/cache \
  XDG_STATE_HOME=$XDG_RUNTIME_DIR/home/state GSETTINGS_BACKEND=memory
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_STATE_HOME"
session_pids=()
session_extra_dirs=()
# Each service's process id, in a file named after it, so that a test can end one of them (the
# portal's backend, PipeWire) by its own id while the session goes on.
export SESSION_PID_DIR=$XDG_RUNTIME_DIR/pids
mkdir -p "$SESSION_PID_DIR"
command_pid=

session_cleanup() {
  [ -n "$command_pid" ] && kill "$command_pid" 2>/dev/null
  local i
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    kill "${session_pids[i]}" 2>/dev/null
  done
  for ((i = ${#session_pids[@]} - 1; i >= 0; i--)); do
    session_wait_gone "${session_pids[i]}"
  done
  rm -rf "$XDG_RUNTIME_DIR" "${session_extra_dirs[@]}"
}
trap session_cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to 3 s for a process to end after its TERM, then kills it.
session_wait_gone() {
  local _
  for _ in $(seq 1 60); do
    kill -0 "$1" 2>/dev/null || { wait "$1" 2>/dev/null; return 0; }
    sleep 0.05
  done
  kill -KILL "$1" 2>/dev/null
  wait "$1" 2>/dev/null
}

# Fails the run before the command starts, with the log of the service that let it down.
session_fail() {
  echo "$session_name: $1" >&2
  [ -n "${2:-}" ] && [ -f "$2" ] && tail -n 40 "$2" >&2
  exit 1
}

# session_wait WHAT SECONDS PID LOG TEST...: runs TEST every 50 ms until it succeeds, failing the
# run when PID ends first or the time is up.
session_wait() {
  local what=$1 seconds=$2 pid=$3 log=$4
  shift 4
  local tries=$((seconds * 20)) _
  for _ in $(seq 1 "$tries"); do
    "$@" >/dev/null 2>&1 && return 0
    [ -n "$pid" ] && ! kill -0 "$pid" 2>/dev/null && session_fail "$what ended before it was ready" "$log"
    sleep 0.05
  done
  session_fail "$what was not ready after $seconds s" "$log"
}

# A session bus of its own that activates no service: every service the session has is started
# here, with this session's environment, so that a portal that was not started is not there.
session_start_bus() {
  local conf=$XDG_RUNTIME_DIR/bus.conf
  mkdir -p "$XDG_RUNTIME_DIR/bus-services"
  cat >"$conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$XDG_RUNTIME_DIR/bus</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$XDG_RUNTIME_DIR/bus-services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
  dbus-daemon --config-file="$conf" --nofork --nopidfile >"$XDG_RUNTIME_DIR/bus.log" 2>&1 &
  session_pids+=($!)
  session_wait "the session bus" 30 "${session_pids[-1]}" "$XDG_RUNTIME_DIR/bus.log" test -S "$XDG_RUNTIME_DIR/bus"
  export DBUS_SESSION_BUS_ADDRESS=unix:path=$XDG_RUNTIME_DIR/bus
  # Scripts run in the session (support/with-accessibility-bus.sh) keep this bus, with the
  # session's portal on it, instead of starting one of their own.
  export SESSION_BUS_OF_TEST_SESSION=1
}

# The accessibility bus, so that the command can read programs (and the portal's dialogs) as a
# screen reader does.
session_start_accessibility() {
  local launcher=
  for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
    [ -x "$candidate" ] && launcher=$candidate && break
  done
  [ -n "$launcher" ] || session_fail "at-spi-bus-launcher not found (install at-spi2-core)"
  session_start_service at-spi org.a11y.Bus "$launcher" --launch-immediately
}

# session_start_service NAME BUSNAME COMMAND...: starts a service and waits until it owns BUSNAME.
session_start_service() {
  local name=$1 busname=$2
  shift 2
  "$@" >"$XDG_RUNTIME_DIR/$name.log" 2>&1 &
  session_pids+=($!)
  echo $! >"$SESSION_PID_DIR/$name"
  session_wait "$name" 60 "${session_pids[-1]}" "$XDG_RUNTIME_DIR/$name.log" \
    gdbus call --session --timeout 2 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetNameOwner "$busname"
}

session_start_pipewire() {
  pipewire >"$XDG_RUNTIME_DIR/pipewire.log" 2>&1 &
  session_pids+=($!)
  echo $! >"$SESSION_PID_DIR/pipewire"
  session_wait "PipeWire" 30 "${session_pids[-1]}" "$XDG_RUNTIME_DIR/pipewire.log" test -S "$XDG_RUNTIME_DIR/pipewire-0"
  wireplumber >"$XDG_RUNTIME_DIR/wireplumber.log" 2>&1 &
  session_pids+=($!)
  echo $! >"$SESSION_PID_DIR/wireplumber"
  # WirePlumber announces itself as a PipeWire client once it has loaded its policy.
  session_wait "WirePlumber" 30 "${session_pids[-1]}" "$XDG_RUNTIME_DIR/wireplumber.log" \
    sh -c 'pw-cli ls Client 2>/dev/null | grep -q "application.name = \"WirePlumber\""'
}

# session_start_portal DESKTOP PORTALFILE: the front end, told of that one backend only.
session_start_portal() {
  local desktop=$1 portal=$2
  mkdir -p "$XDG_RUNTIME_DIR/portals"
  cp "$portal" "$XDG_RUNTIME_DIR/portals/"
  session_start_service permission-store org.freedesktop.impl.portal.PermissionStore /usr/libexec/xdg-permission-store --replace
  XDG_CURRENT_DESKTOP=$desktop XDG_DESKTOP_PORTAL_DIR=$XDG_RUNTIME_DIR/portals \
    session_start_service xdg-desktop-portal org.freedesktop.portal.Desktop /usr/libexec/xdg-desktop-portal --replace
}

# Runs the command in the background, so that an INT or a TERM ends the run at once and the
# cleanup ends the command; returns its status.
session_run() {
  "$@" &
  command_pid=$!
  wait "$command_pid"
  local status=$?
  command_pid=
  return $status
}

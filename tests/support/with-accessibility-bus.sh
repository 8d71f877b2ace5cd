#!/usr/bin/env bash
# Runs a command on a session bus of its own with the accessibility bus, under the caller's X
# display, with Qt's accessibility turned on (no desktop here turns it on for it), so that the
# command can read programs through AT-SPI as a screen reader does.
# Usage: with-accessibility-bus.sh COMMAND...   (under run-with-xvfb.sh or run-with-weston.sh)
set -euo pipefail
# A test session with its own bus and accessibility bus (run-with-sway.sh, run-with-mutter.sh)
# keeps them: the desktop's portal is on that bus.
if [ "${SESSION_BUS_OF_TEST_SESSION:-0}" = 1 ]; then
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  exec "$@"
fi
if [ "${1:-}" != "--on-bus" ]; then
  exec dbus-run-session -- bash "$0" --on-bus "$@"
fi
shift

launcher=
for candidate in /usr/libexec/at-spi-bus-launcher /usr/lib/at-spi2-core/at-spi-bus-launcher; do
  [ -x "$candidate" ] && launcher=$candidate && break
done
[ -n "$launcher" ] || { echo "with-accessibility-bus: at-spi-bus-launcher not found (install at-spi2-core)" >&2; exit 1; }

"$launcher" --launch-immediately >"${XDG_RUNTIME_DIR:-/tmp}/at-spi.log" 2>&1 &
launcher_pid=$!
trap 'kill $launcher_pid 2>/dev/null || true; wait $launcher_pid 2>/dev/null || true' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
status=0
"$@" || status=$?
exit $status

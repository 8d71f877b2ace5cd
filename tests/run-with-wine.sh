#!/usr/bin/env bash
# Runs a Windows program under Wine, on an Xvfb server of its own (run-with-xvfb.sh) and in a Wine
# prefix of its own, so that tests run side by side and none sees another's windows, registry or
# processes. Usage: run-with-wine.sh [--size WxH] command [argument...]
# A command ending in .exe is started with Wine's loader; any other (a script that drives the
# programs) runs as it is, with WINEPREFIX, WINELOADER and the rest set for the Wine it starts.
# The prefix is a copy of one made once by `wineboot` and kept in the cache
# ($VANTORIX_CACHE/wine-prefix-*, VANTORIX_CACHE defaulting to ~/.cache/vantorix3); the copy is
# removed at the end. Whatever ends the run, every Wine process of the prefix goes with it
# (wineserver -k), then the X server.
set -u
here=$(cd "$(dirname "$0")" && pwd)
loader=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver

# The second stage, inside the X server: Qt's platform as the caller set it (the X runner sets
# xcb, which a Windows Qt does not have), then the command, then every process of the prefix ends.
if [ "${1:-}" = "--inside-xvfb" ]; then
  shift
  if [ -n "${RUN_WITH_WINE_QPA+set}" ]; then
    export QT_QPA_PLATFORM=$RUN_WITH_WINE_QPA
  else
    unset QT_QPA_PLATFORM
  fi
  unset RUN_WITH_WINE_QPA
  # Wine keeps the host's QT_ variables from Windows programs and passes WINEQT_x on as QT_x.
  while IFS= read -r name; do
    export "WINE$name=${!name}"
  done < <(compgen -e | grep '^QT_')
  case "$1" in
    *.exe|*.EXE) "$loader" "$@" & ;;
    *) "$@" & ;;
  esac
  command_pid=$!
  trap 'kill "$command_pid" 2>/dev/null; exit 143' TERM
  trap 'kill "$command_pid" 2>/dev/null; exit 130' INT
  wait "$command_pid"
  status=$?
  "$wineserver" -k 2>/dev/null
  "$wineserver" -w 2>/dev/null
  exit $status
fi

xvfb_options=()
while [ $# -gt 0 ]; do
  case "$1" in
    --size) xvfb_options+=(--size "$2"); shift ;;
    *) break ;;
  esac
  shift
done
[ $# -gt 0 ] || { echo "run-with-wine: no command" >&2; exit 2; }
[ -x "$loader" ] || { echo "run-with-wine: $loader not found (run scripts/setup.sh)" >&2; exit 1; }

export WINEARCH=win64 WINEDEBUG=${WINEDEBUG:--all} WINELOADER=$loader WINESERVER=$wineserver
# No Mono and no Gecko: Debian has neither, and Wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# ---- The prefix made once ----
version=$("$loader" --version 2>/dev/null)
[ -n "$version" ] || { echo "run-with-wine: $loader does not run" >&2; exit 1; }
cache=${VANTORIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantorix3}
template=$cache/wine-prefix-${version// /-}
mkdir -p "$cache"
(
  flock 9
  [ -f "$template/made" ] && exit 0
  rm -rf "$template" "$template.new"
  mkdir -p "$template.new"
  # wineboot needs no display; it makes the prefix and ends its own wineserver with -w.
  WINEPREFIX=$template.new "$loader" wineboot -i >"$template.log" 2>&1 &&
    WINEPREFIX=$template.new "$wineserver" -w ||
    { cat "$template.log" >&2; echo "run-with-wine: wineboot failed" >&2; exit 1; }
  touch "$template.new/made"
  mv "$template.new" "$template"
) 9>"$cache/wine-prefix.lock" || exit 1

# ---- This run's copy ----
run_dir=$(mktemp -d /tmp/wine-test.XXXXXX)
export WINEPREFIX=$run_dir/prefix
# Any process still running with this run's prefix (one whose wineserver a signal to the whole
# process group ended first, so that -k does not reach it) is ended by its id.
end_prefix_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}
    pid=${pid%/environ}
    [ "$pid" = "$$" ] && continue
    if tr '\0' '\n' 2>/dev/null <"$environ" | grep -qxF "WINEPREFIX=$WINEPREFIX"; then
      kill -9 "$pid" 2>/dev/null
    fi
  done
}
runner_pid=
cleanup() {
  # A signal sent to the whole process group reaches this shell more than once: the cleanup goes
  # on to its end.
  trap '' INT TERM
  if [ -n "$runner_pid" ]; then
    kill "$runner_pid" 2>/dev/null
    wait "$runner_pid" 2>/dev/null
  fi
  if [ -d "$WINEPREFIX" ]; then
    "$wineserver" -k 2>/dev/null
    "$wineserver" -w 2>/dev/null
    end_prefix_processes
  fi
  # A Wine process that outlived -k may still be writing there for a moment.
  rm -rf "$run_dir" 2>/dev/null || { sleep 1; rm -rf "$run_dir"; }
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
cp -a "$template" "$WINEPREFIX" || { echo "run-with-wine: could not copy the prefix $template" >&2; exit 1; }
rm -f "$WINEPREFIX/made"

[ -n "${QT_QPA_PLATFORM+set}" ] && export RUN_WITH_WINE_QPA=$QT_QPA_PLATFORM
# In the background, so that an INT or a TERM ends the run at once and the cleanup follows.
"$here/run-with-xvfb.sh" "${xvfb_options[@]}" "$0" --inside-xvfb "$@" &
runner_pid=$!
wait "$runner_pid"
status=$?
runner_pid=
exit $status

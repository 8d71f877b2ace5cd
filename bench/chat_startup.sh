#!/usr/bin/env bash
# Measures vantorix3 under its own Xvfb: the time from launch until its main window is mapped, the
# main process's resident memory once it is up, and (with --chat) the memory of the program and its
# web engine processes once "Begin Chat Room!!" has opened the chat window and its page.
#
#   bench/chat_startup.sh [--chat] [--runs N] [PROGRAM_FOLDER]
#
# PROGRAM_FOLDER defaults to build/dev/bin. Needs Xvfb and xdotool (scripts/setup.sh).
set -euo pipefail

args=("$@")
chat=0
runs=10
folder=
while [ $# -gt 0 ]; do
  case "$1" in
    --chat) chat=1 ;;
    --runs) runs=$2; shift ;;
    *) folder=$1 ;;
  esac
  shift
done
here=$(cd "$(dirname "$0")/.." && pwd)
folder=$(cd "${folder:-$here/build/dev/bin}" && pwd)
exe=$folder/vantorix3
[ -x "$exe" ] || { echo "chat_startup: no program at $exe" >&2; exit 1; }

# Its own X server, from the tests' runner, which sets DISPLAY and a private runtime folder.
if [ "${CHAT_STARTUP_INNER:-}" != 1 ]; then
  CHAT_STARTUP_INNER=1 exec "$here/tests/run-with-xvfb.sh" bash "$0" "${args[@]}"
fi
export QT_LOGGING_RULES="qt.webenginecontext.info=false"
app_pid=
cleanup() {
  [ -n "$app_pid" ] && kill "$app_pid" 2>/dev/null || true
  wait 2>/dev/null || true
}
trap cleanup EXIT

now_ms() { echo $(( $(date +%s%N) / 1000000 )); }
kib() { awk -v key="$2:" '$1 == key { print $2 }' "/proc/$1/$3" 2>/dev/null || echo 0; }
# The process and every process below it.
family() {
  local p=$1
  echo "$p"
  for c in $(cat /proc/"$p"/task/*/children 2>/dev/null); do family "$c"; done
}
wait_window() { # name, timeout in ms; prints the window id
  local start
  start=$(now_ms)
  while :; do
    local id
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n1 || true)
    [ -n "$id" ] && { echo "$id"; return 0; }
    [ $(( $(now_ms) - start )) -gt "$2" ] && return 1
    sleep 0.005
  done
}

times=() rss=() engine_mapped=0 chat_main=() chat_rss=() chat_pss=()
for run in $(seq 1 "$runs"); do
  start=$(now_ms)
  (cd / && exec "$exe") >"$XDG_RUNTIME_DIR/app.log" 2>&1 &
  app_pid=$!
  main_win=$(wait_window "Vantorix 3" 20000) || { echo "chat_startup: main window never appeared" >&2; cat "$XDG_RUNTIME_DIR/app.log" >&2; exit 1; }
  times+=($(( $(now_ms) - start )))
  sleep 1
  rss+=("$(kib "$app_pid" VmRSS status)")
  grep -qi webengine "/proc/$app_pid/maps" && engine_mapped=$(( engine_mapped + 1 ))
  if [ $chat -eq 1 ]; then
    # "Begin Chat Room!!" lies at 48, 80 pixels of the client area, 169 x 25 in size.
    xdotool mousemove --window "$main_win" 132 92 click 1
    wait_window "Vantorix Chat" 20000 >/dev/null || { echo "chat_startup: chat window never appeared" >&2; exit 1; }
    sleep 3
    chat_main+=("$(kib "$app_pid" VmRSS status)")
    total_rss=0 total_pss=0
    for p in $(family "$app_pid"); do
      total_rss=$(( total_rss + $(kib "$p" VmRSS status) ))
      total_pss=$(( total_pss + $(kib "$p" Pss smaps_rollup) ))
    done
    chat_rss+=("$total_rss")
    chat_pss+=("$total_pss")
  fi
  kill "$app_pid"; wait "$app_pid" 2>/dev/null || true
  app_pid=
done

stats() { # label unit divisor values...
  local label=$1 unit=$2 div=$3; shift 3
  printf '%s\n' "$@" | sort -n | awk -v l="$label" -v u="$unit" -v d="$div" \
    '{ v[NR] = $1 / d; s += $1 / d } END { printf "%-40s median %8.1f %s   min %8.1f   max %8.1f   mean %8.1f   (n=%d)\n", l, (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), u, v[1], v[NR], s / NR, NR }'
}
echo "program: $exe"
stats "start-up to main window mapped" ms 1 "${times[@]}"
stats "main window: VmRSS" MiB 1024 "${rss[@]}"
echo "web engine mapped before the chat window opened: in $engine_mapped of $runs runs"
if [ $chat -eq 1 ]; then
  stats "chat open: vantorix3 VmRSS" MiB 1024 "${chat_main[@]}"
  stats "chat open: all processes, sum of VmRSS" MiB 1024 "${chat_rss[@]}"
  stats "chat open: all processes, sum of Pss" MiB 1024 "${chat_pss[@]}"
fi

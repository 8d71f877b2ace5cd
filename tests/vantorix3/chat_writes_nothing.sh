#!/usr/bin/env bash
# Runs the chat window's tests with a home folder and a cache folder that start empty, on a
# session bus of their own as on any desktop, and fails if anything was written into them: the
# web engine, Qt and the OpenGL driver keep their caches off the disk.
# Usage: chat_writes_nothing.sh CHAT-TEST-BINARY   (under run-with-xvfb.sh)
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home" "$scratch/cache"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
status=0
HOME=$scratch/home XDG_CACHE_HOME=$scratch/cache dbus-run-session -- "$1" || status=$?
[ $status -eq 0 ] || { echo "chat_writes_nothing: the chat tests failed ($status)" >&2; exit $status; }
written=$(cd "$scratch" && find home cache -mindepth 1 | sort)
if [ -n "$written" ]; then
  echo "chat_writes_nothing: the chat window wrote into the empty home and cache folders:" >&2
  echo "$written" >&2
  exit 1
fi
echo "chat_writes_nothing: nothing was written"

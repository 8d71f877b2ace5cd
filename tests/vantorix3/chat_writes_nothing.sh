#!/usr/bin/env bash
# Runs the chat window's tests with a home folder and a cache folder that start empty, on a
# session bus of their own as on any desktop, and fails if anything was written into them: the
# web engine, Qt and the OpenGL driver keep their caches off the disk.
#
# Fontconfig is brought up to date for those folders first: where a system font cache is stale
# (a font folder changed after it was cached, as when fonts are installed while a build's
# dependencies go in) and the caller cannot rewrite it (not root), fontconfig keeps a cache of its
# own in the cache folder, whoever asks it for fonts. That is written before the tests start, and
# the check is then that the tests change nothing in either folder: no new file, no changed one.
# Usage: chat_writes_nothing.sh CHAT-TEST-BINARY   (under run-with-xvfb.sh)
set -euo pipefail
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/home" "$scratch/cache"
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME
export HOME=$scratch/home XDG_CACHE_HOME=$scratch/cache

# Every entry of both folders with its kind, size, time and, for files, contents.
state() {
  (cd "$scratch" && find home cache -mindepth 1 -printf '%y %s %T@ %p\n' | sort &&
    find home cache -type f -exec sha256sum {} + | sort -k2)
}

fc-cache
before=$(state)
prepared=$(cd "$scratch" && find home cache -mindepth 1 | sort)
[ -z "$prepared" ] || echo "chat_writes_nothing: stale system font caches, brought up to date in the cache folder first:" $prepared

status=0
dbus-run-session -- "$1" || status=$?
[ $status -eq 0 ] || { echo "chat_writes_nothing: the chat tests failed ($status)" >&2; exit $status; }
after=$(state)
if [ "$after" != "$before" ]; then
  echo "chat_writes_nothing: the chat window wrote into the home and cache folders:" >&2
  diff <(echo "$before") <(echo "$after") | grep '^[<>]' >&2
  exit 1
fi
echo "chat_writes_nothing: nothing was written"

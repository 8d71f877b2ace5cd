#!/usr/bin/env bash
# Runs scripts/test.sh as a user other than root, as a developer runs it: for a root caller (CI)
# that has no such developer. Installs the packages as root first, makes the user (USER_NAME,
# vantorix-dev unless given) when there is none, copies the working tree into a folder the user
# owns and runs the tests there as that user. Usage: scripts/test-as-user.sh [preset]
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || exec bash scripts/test.sh "$@"

user=${USER_NAME:-vantorix-dev}
bash scripts/setup.sh
id "$user" >/dev/null 2>&1 || useradd --create-home --shell /bin/bash "$user"
home=$(getent passwd "$user" | cut -d: -f6)
tree=$home/vantorix3-test
rm -rf "$tree"
mkdir -p "$tree"
# The tracked and new files as they are (the clone's checkout in CI), and the history, for the
# tests that look at it.
git ls-files -co --exclude-standard -z | tar -c --null -T - | tar -x -C "$tree"
[ -d .git ] && cp -a .git "$tree/.git"
chown -R "$user": "$tree"
echo "test-as-user: running scripts/test.sh as $user in $tree"
exec runuser -u "$user" -- env -C "$tree" HOME="$home" bash scripts/test.sh "$@"

#!/usr/bin/env bash
# Runs the package's autopkgtest (debian/tests) against a built .deb in a fresh, minimal Debian 12
# system made with mmdebstrap, so that only the package and the tests' Depends are installed.
#
# Usage (as root): scripts/autopkgtest.sh path/to/vantorix3_<version>_<arch>.deb
# Environment: MIRROR (http://deb.debian.org/debian).
set -euo pipefail
cd "$(dirname "$0")/.."
[ $# -eq 1 ] && [ -f "$1" ] || { echo "usage: scripts/autopkgtest.sh VANTORIX3.deb" >&2; exit 2; }
[ "$(id -u)" -eq 0 ] || { echo "autopkgtest: run as root" >&2; exit 1; }
deb=$(realpath "$1")
for tool in mmdebstrap autopkgtest; do
  command -v "$tool" >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$tool" >/dev/null
done

work=$(mktemp -d /tmp/vantorix3-autopkgtest.XXXXXX)
root=$work/root
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount "${mounted[i]}" || true; done
  rm -rf "$work"
}
trap cleanup EXIT
mmdebstrap --variant=apt --mode=root --format=directory bookworm "$root" "${MIRROR:-http://deb.debian.org/debian}" \
  >"$work/mmdebstrap.log" 2>&1 || {
  cat "$work/mmdebstrap.log" >&2
  exit 1
}
# The X server and the programs need the kernel's file systems, as on an installed system.
for fs in proc sys dev dev/pts; do
  case $fs in
    proc) mount -t proc proc "$root/proc" ;;
    sys) mount -t sysfs sys "$root/sys" ;;
    *) mount --bind "/$fs" "$root/$fs" ;;
  esac
  mounted+=("$root/$fs")
done
# The source tree gives the tests (debian/tests and the scripts they run); the .deb is the package.
autopkgtest --apt-upgrade --output-dir "$work/out" "$deb" "$PWD" -- chroot "$root"

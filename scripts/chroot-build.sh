#!/usr/bin/env bash
# Builds the Debian package as a build daemon would, to prove that debian/control names every
# package the build and its tests need: makes the source package from this working tree, creates
# a fresh Debian 12 chroot from Debian's archive with mmdebstrap (the buildd variant: essential
# packages and build-essential only), installs nothing there but the Build-Depends, and runs
# dpkg-buildpackage with the tests in it. The packages and the build log land in OUT.
#
# Usage (as root): scripts/chroot-build.sh [OUT]     (OUT: build/chroot unless given)
# Environment: MIRROR (http://deb.debian.org/debian), DEB_BUILD_OPTIONS (passed on, e.g. nocheck),
#              KEEP_CHROOT=1 keeps the chroot's folder for a look inside.
set -euo pipefail
cd "$(dirname "$0")/.."
source_dir=$PWD
out=$(realpath -m "${1:-build/chroot}")
mirror=${MIRROR:-http://deb.debian.org/debian}

[ "$(id -u)" -eq 0 ] || { echo "chroot-build: run as root (mmdebstrap makes the chroot as root)" >&2; exit 1; }
for tool in mmdebstrap dpkg-source; do
  command -v "$tool" >/dev/null || {
    echo "chroot-build: installing $tool"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
      "$( [ "$tool" = dpkg-source ] && echo dpkg-dev || echo "$tool")" >/dev/null
  }
done

work=$(mktemp -d /tmp/vantorix3-chroot.XXXXXX)
cleanup() {
  if [ "${KEEP_CHROOT:-0}" = 1 ]; then
    echo "chroot-build: the chroot stays in $work/root"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT

# The source package, made from the tracked and new files of the working tree as they are.
mkdir -p "$work/src/vantorix3"
git ls-files -co --exclude-standard -z | tar -c --null -T - | tar -x -C "$work/src/vantorix3"
(cd "$work/src" && dpkg-source --build vantorix3 >/dev/null)
dsc=$(cd "$work/src" && ls vantorix3_*.dsc)
echo "chroot-build: source package $dsc"

mkdir -p "$out"
rm -f "$out"/*.deb "$out"/*.changes "$out"/*.buildinfo "$out"/build.log
options="${DEB_BUILD_OPTIONS:+$DEB_BUILD_OPTIONS }parallel=$(nproc)"
start=$(date +%s)
# mmdebstrap mounts /proc, /sys and /dev for the hooks; the build runs in the last one, as root
# inside the chroot (the rules need no root, but nothing else runs there).
mmdebstrap --variant=buildd --mode=root --format=directory \
  --customize-hook="mkdir -p \"\$1/build\"" \
  --customize-hook="copy-in $work/src/$dsc $work/src/${dsc%.dsc}.tar.xz /build" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /build && dpkg-source -x $dsc vantorix3 >/dev/null'" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends /build/vantorix3" \
  --customize-hook="chroot \"\$1\" dpkg-query -W > $out/installed-packages.txt" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /build/vantorix3 && DEB_BUILD_OPTIONS=\"$options\" dpkg-buildpackage -b -uc -us > /build/build.log 2>&1'; echo \$? > $work/status; cp \"\$1/build/build.log\" $out/" \
  --customize-hook="sync-out /build $work/result" \
  bookworm "$work/root" "$mirror"
tail -n 25 "$out/build.log"
status=$(cat "$work/status")
[ "$status" -eq 0 ] || { echo "chroot-build: dpkg-buildpackage failed with status $status (log: $out/build.log)" >&2; exit 1; }
cp "$work"/result/*.deb "$work"/result/*.changes "$work"/result/*.buildinfo "$out/"
echo "chroot-build: built in a fresh chroot in $(( $(date +%s) - start )) s:"
(cd "$out" && sha256sum ./*.deb)

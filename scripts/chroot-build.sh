#!/usr/bin/env bash
# Builds the Debian package as a build daemon would, to prove that debian/control names every
# package the build and its tests need: makes the source package from this working tree, creates
# a fresh Debian 12 chroot from Debian's archive with mmdebstrap (the buildd variant: essential
# packages and build-essential only), installs nothing there but the Build-Depends, and runs
# dpkg-buildpackage with the tests in it as a user other than root. The packages and the build
# log land in OUT.
#
# Usage (as root): scripts/chroot-build.sh [OUT]     (OUT: build/chroot unless given)
# Environment: MIRROR (http://deb.debian.org/debian), DEB_BUILD_OPTIONS (passed on, e.g. nocheck or
#              parallel=6; every core unless it names a number),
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
# Every core unless DEB_BUILD_OPTIONS says how many.
options=${DEB_BUILD_OPTIONS:-}
[[ " $options " == *" parallel="* ]] || options="${options:+$options }parallel=$(nproc)"
start=$(date +%s)
# mmdebstrap mounts /proc, /sys and /dev for the hooks. As on Debian's build daemons, the package
# is built by a user other than root (the rules need no root): a user of its own, who owns /build.
# After the build its tree holds only what .gitignore names, and after debian/rules clean it is
# the unpacked source again, file for file.
in_chroot_as_builder="chroot \"\$1\" runuser -u builder -- env -C /build/vantorix3 HOME=/build"
mmdebstrap --variant=buildd --mode=root --format=directory \
  --customize-hook="mkdir -p \"\$1/build\"" \
  --customize-hook="copy-in $work/src/$dsc $work/src/${dsc%.dsc}.tar.xz /build" \
  --customize-hook="chroot \"\$1\" useradd --home-dir /build --no-create-home --shell /bin/sh builder" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /build && dpkg-source -x $dsc vantorix3 >/dev/null && dpkg-source -x $dsc pristine >/dev/null && chown -R builder: /build'" \
  --customize-hook="chroot \"\$1\" env DEBIAN_FRONTEND=noninteractive apt-get build-dep -y -q --no-install-recommends /build/vantorix3" \
  --customize-hook="chroot \"\$1\" dpkg-query -W > $out/installed-packages.txt" \
  --customize-hook="$in_chroot_as_builder DEB_BUILD_OPTIONS=\"$options\" dpkg-buildpackage -b -uc -us > \"\$1/build/build.log\" 2>&1; echo \$? > $work/status; cp \"\$1/build/build.log\" $out/" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /build && diff -rq pristine vantorix3 || true' > $work/after-build.txt" \
  --customize-hook="$in_chroot_as_builder debian/rules clean > $work/clean.log 2>&1; echo \$? > $work/clean-status" \
  --customize-hook="chroot \"\$1\" sh -c 'cd /build && diff -rq pristine vantorix3 || true' > $work/after-clean.txt" \
  --customize-hook="sync-out /build $work/result" \
  bookworm "$work/root" "$mirror"
tail -n 25 "$out/build.log"
status=$(cat "$work/status")
[ "$status" -eq 0 ] || { echo "chroot-build: dpkg-buildpackage failed with status $status (log: $out/build.log)" >&2; exit 1; }
# What the build left in its tree: only files and folders that .gitignore names.
unignored=$(sed -n 's|^Only in vantorix3\(/[^:]*\)\{0,1\}: \(.*\)$|\1/\2|p' "$work/after-build.txt" | sed 's|^/||' |
  while read -r path; do git check-ignore -q --no-index "$path" || echo "$path"; done)
changed=$(grep -v '^Only in vantorix3' "$work/after-build.txt" || true)
[ -z "$unignored$changed" ] || {
  echo "chroot-build: the build changed or left in its tree what .gitignore does not name:" >&2
  echo "$unignored" "$changed" >&2
  exit 1
}
[ "$(cat "$work/clean-status")" -eq 0 ] || { cat "$work/clean.log" >&2; echo "chroot-build: debian/rules clean failed" >&2; exit 1; }
[ ! -s "$work/after-clean.txt" ] || {
  echo "chroot-build: after debian/rules clean the tree is not the unpacked source:" >&2
  cat "$work/after-clean.txt" >&2
  exit 1
}
echo "chroot-build: built by a user other than root; the tree held only ignored files ($(grep -c '^Only in vantorix3' "$work/after-build.txt")) and was the unpacked source again after debian/rules clean"
cp "$work"/result/*.deb "$work"/result/*.changes "$work"/result/*.buildinfo "$out/"
echo "chroot-build: built in a fresh chroot in $(( $(date +%s) - start )) s:"
(cd "$out" && sha256sum ./*.deb)

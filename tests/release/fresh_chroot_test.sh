#!/usr/bin/env bash
# A newcomer on a fresh Debian 12: makes a minimal Debian 12 chroot from Debian's archive
# (mmdebstrap's apt variant, with sudo and git, which the newcomer needs to follow the README),
# a user with sudo in it, clones this repository into that user's home and runs the README's test
# command, `bash scripts/test.sh`, there as that user. The chroot's apt and scripts/setup.sh
# install everything else.
#
# The run is in namespaces of its own: a network namespace with only the loopback up, so that no X
# display, session bus or service of the host can be reached (the X servers' and buses' abstract
# sockets belong to the network namespace, and their socket files to the chroot's /tmp) and every
# display number is the run's own; a mount namespace for the chroot's /proc, /sys and /dev; and a
# PID namespace, so that nothing the run starts outlives it. apt still reaches the archive: in the
# chroot the archive's host name is the loopback, where a forwarder passes each connection through
# a socket file to this side, which connects it to the archive's HTTP port and nowhere else.
#
# Usage (as root): tests/release/fresh_chroot_test.sh [OUT]     (OUT: build/fresh-chroot unless given)
# Environment: MIRROR (http://deb.debian.org/debian; plain HTTP), CPUS (the CPUs the run may use,
#              0-5 unless given: the README's command takes its build and test job counts from
#              them), REF (the commit cloned, HEAD unless given), KEEP_CHROOT=1 keeps the chroot.
# The output of the test command lands in OUT/test.log; the last lines and the time are printed.
set -euo pipefail
cd "$(dirname "$0")/../.."
source_dir=$PWD
out=$(realpath -m "${1:-build/fresh-chroot}")
mirror=${MIRROR:-http://deb.debian.org/debian}
cpus=${CPUS:-0-5}
ref=${REF:-HEAD}
user=newcomer

fail() {
  echo "fresh_chroot_test: $*" >&2
  exit 1
}

[ "$(id -u)" -eq 0 ] || fail "run as root (mmdebstrap makes the chroot as root)"
[[ "$mirror" =~ ^http://([^/:]+)(:([0-9]+))?(/.*)?$ ]] || fail "MIRROR must be a plain http:// address: $mirror"
archive_host=${BASH_REMATCH[1]}
archive_port=${BASH_REMATCH[3]:-80}
for tool in mmdebstrap socat ip; do
  command -v "$tool" >/dev/null || {
    package=$tool
    [ "$tool" = ip ] && package=iproute2
    echo "fresh_chroot_test: installing $package"
    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$package" >/dev/null
  }
done
commit=$(git -C "$source_dir" rev-parse --verify "$ref^{commit}") || fail "no commit $ref"

work=$(mktemp -d /tmp/vantorix3-fresh.XXXXXX)
root=$work/root
forwarder=
cleanup() {
  if [ -n "$forwarder" ]; then
    kill "$forwarder" 2>/dev/null || true
    wait "$forwarder" 2>/dev/null || true
  fi
  # The chroot's mounts belong to the run's mount namespace and end with it; never remove a tree
  # that still has one.
  if findmnt -rno TARGET | grep -q "^$root/"; then
    echo "fresh_chroot_test: mounts are left under $root: not removed" >&2
  elif [ "${KEEP_CHROOT:-0}" = 1 ]; then
    echo "fresh_chroot_test: the chroot stays in $root"
  else
    rm -rf "$work"
  fi
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM
mkdir -p "$out"
rm -f "$out/test.log" "$out/mmdebstrap.log"

started=$(date +%s)
mmdebstrap --variant=apt --mode=root --format=directory --include=sudo,git \
  bookworm "$root" "$mirror" >"$out/mmdebstrap.log" 2>&1 || {
  tail -n 30 "$out/mmdebstrap.log" >&2
  fail "mmdebstrap failed (log: $out/mmdebstrap.log)"
}
made=$(date +%s)
echo "fresh_chroot_test: a minimal Debian 12 made in $((made - started)) s ($(chroot "$root" dpkg-query -W | wc -l) packages)"

# The user, with sudo as a desktop's first user has it (no password asked: nobody types here).
chroot "$root" useradd --create-home --shell /bin/bash --groups sudo "$user"
echo "$user ALL=(ALL:ALL) NOPASSWD: ALL" >"$root/etc/sudoers.d/$user"
chmod 440 "$root/etc/sudoers.d/$user"
# In the chroot the archive's host is the loopback (the forwarder's end), and this machine's name
# is known, as on an installed system.
printf '127.0.0.1 %s\n127.0.1.1 %s\n' "$archive_host" "$(hostname)" >>"$root/etc/hosts"

# The repository, cloned by the user as from any remote: the commit, as the branch main of a bare
# repository of the user's (this side's repository is left as it is).
git init -q --bare --initial-branch=main "$root/tmp/vantorix3.git"
git -C "$source_dir" push -q "$root/tmp/vantorix3.git" "$commit:refs/heads/main"
chroot "$root" chown -R "$user": /tmp/vantorix3.git
chroot "$root" runuser -u "$user" -- sh -c "cd && git clone -q file:///tmp/vantorix3.git vantorix3"
rm -rf "$root/tmp/vantorix3.git"
echo "fresh_chroot_test: $user cloned $(git -C "$source_dir" log -1 --format='%h %s' "$commit")"

# This side of the forwarder: connections from the run's loopback go to the archive only.
socat "UNIX-LISTEN:$work/archive.sock,fork,mode=600" "TCP:$archive_host:$archive_port" &
forwarder=$!
for _ in $(seq 100); do [ -S "$work/archive.sock" ] && break; sleep 0.1; done
[ -S "$work/archive.sock" ] || fail "the archive forwarder did not start"

echo "fresh_chroot_test: running 'bash scripts/test.sh' as $user on CPUs $cpus in a network namespace of its own"
test_started=$(date +%s)
status=0
# The namespaces' first process sets up the loopback, the forwarder's other end and the chroot's
# file systems (mounted only in this mount namespace), then runs the command in a login shell of
# the user's, with nothing of the caller's environment.
unshare --net --mount --pid --fork --propagation private bash -c '
  set -eu
  root=$1 sock=$2 port=$3 cpus=$4 user=$5
  ip link set lo up
  socat "TCP-LISTEN:$port,bind=127.0.0.1,fork,reuseaddr" "UNIX-CONNECT:$sock" &
  mount -t proc proc "$root/proc"
  mount -t sysfs sysfs "$root/sys"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
  taskset -c "$cpus" chroot "$root" runuser -l "$user" -c "cd ~/vantorix3 && bash scripts/test.sh"
' fresh-chroot "$root" "$work/archive.sock" "$archive_port" "$cpus" "$user" >"$out/test.log" 2>&1 || status=$?
ended=$(date +%s)

tail -n 25 "$out/test.log"
echo "fresh_chroot_test: the test command ran $((ended - test_started)) s (the whole check $((ended - started)) s) and ended with status $status"
[ $status -eq 0 ] || fail "'bash scripts/test.sh' failed as $user in a fresh Debian 12 (log: $out/test.log)"
echo "fresh_chroot_test: the README's test command passed as a user with sudo in a fresh minimal Debian 12"

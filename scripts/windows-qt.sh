#!/usr/bin/env bash
# Builds Qt for 64-bit Windows from Debian's own qt6-base source, the same version as the host's
# Qt tools, and keeps it in a cache outside the clone. Prints progress on stderr and, on its last
# line of stdout, the folder Qt is installed in. A second run with the same source, configure line,
# compiler and toolchain file finds the cache and returns at once; a cache that is partial or
# damaged (a file missing or changed since it was installed) is removed and built again.
#
# Usage: scripts/windows-qt.sh [--jobs N]
# The cache is $VANTORIX_CACHE/qt6-windows (VANTORIX_CACHE defaults to ~/.cache/vantorix3).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
jobs=$(nproc)
while [ $# -gt 0 ]; do
  case "$1" in
    --jobs) jobs=$2; shift ;;
    *) echo "windows-qt: unknown option $1" >&2; exit 2 ;;
  esac
  shift
done

say() { echo "windows-qt: $*" >&2; }
die() { say "$*"; exit 1; }

triplet=x86_64-w64-mingw32
for tool in $triplet-gcc-posix $triplet-g++-posix $triplet-windres cmake ninja dpkg-source apt-get; do
  command -v "$tool" >/dev/null || die "$tool not found (run scripts/setup.sh)"
done
# The host tools (moc, rcc, uic and the rest) are Debian's, so the source must be their version.
version=$(dpkg-query -W -f='${source:Version}' qt6-base-dev-tools 2>/dev/null) ||
  die "qt6-base-dev-tools is not installed (run scripts/setup.sh)"

cache=${VANTORIX_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/vantorix3}/qt6-windows
mkdir -p "$cache"
toolchain=$root/cmake/mingw-w64-x86_64.cmake

# Only what the programs and their tests use: Core, Gui, Widgets, Test, the windows platform
# plugin and its style. The Debian source has no wintab, so tablet events are off; OpenGL is off
# through its input (turning the feature off leaves dynamic GL on, which does not build).
configure=(
  -G Ninja -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=ON
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF
  -DFEATURE_tabletevent=OFF -DINPUT_opengl=no -DFEATURE_vulkan=OFF
  -DFEATURE_sql=OFF -DFEATURE_network=OFF -DFEATURE_printsupport=OFF -DFEATURE_dbus=OFF
  -DFEATURE_concurrent=OFF -DFEATURE_xml=OFF
)

# ---- The source, checked ----
# apt checks each file against the archive's signed index; dpkg-source checks the tarballs against
# the .dsc and applies Debian's patches. A private list and lists folder leave the machine's own apt
# configuration as it is.
source_dir=$cache/source-$version
dsc=$(ls "$source_dir"/qt6-base_*.dsc 2>/dev/null | head -n1 || true)
if [ -z "$dsc" ] || [ ! -f "$source_dir/unpacked.done" ]; then
  rm -rf "$source_dir"
  mkdir -p "$source_dir/lists/partial" "$source_dir/cache/archives/partial"
  echo "deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] http://deb.debian.org/debian bookworm main" \
    >"$source_dir/sources.list"
  apt_private=(-o Dir::Etc::sourcelist="$source_dir/sources.list" -o Dir::Etc::sourceparts=-
               -o Dir::State::Lists="$source_dir/lists" -o Dir::Cache="$source_dir/cache"
               -o Debug::NoLocking=1 -o APT::Sandbox::User="$(id -un)")
  say "fetching the qt6-base $version source"
  apt-get -qq "${apt_private[@]}" update >&2 || die "apt-get update of the source list failed"
  (cd "$source_dir" && apt-get -qq "${apt_private[@]}" source --download-only "qt6-base=$version" >&2) ||
    die "could not fetch the qt6-base $version source"
  dsc=$(ls "$source_dir"/qt6-base_*.dsc | head -n1)
  say "unpacking and patching"
  # The archive's signature covers the .dsc; the uploader's own key need not be on this machine.
  (cd "$source_dir" && dpkg-source -q -x "$(basename "$dsc")" src >"$source_dir/unpack.log" 2>&1) ||
    { cat "$source_dir/unpack.log" >&2; die "the source does not match its .dsc, or its patches do not apply"; }
  rm -rf "$source_dir/lists" "$source_dir/cache"
  touch "$source_dir/unpacked.done"
fi

# ---- The cache key ----
compiler=$($triplet-g++-posix --version | head -n1)
key=$( {
  sha256sum <"$dsc"
  printf '%s\n' "${configure[@]}"
  echo "$compiler"
  sha256sum <"$toolchain"
  echo "recipe 1"
} | sha256sum | cut -c1-16)
prefix=$cache/$key

# A cache is used only when everything its manifest lists is there, unchanged.
if [ -f "$prefix/.manifest" ]; then
  if (cd "$prefix" && sha256sum --quiet --strict -c .manifest >/dev/null 2>&1); then
    say "using the cached Qt in $prefix"
    echo "$prefix"
    exit 0
  fi
  say "the cached Qt in $prefix is damaged: building it again"
fi
rm -rf "$prefix" "$cache/build-$key"

# ---- Build ----
# Qt records its install folder in its files, so it is built for and installed into the final
# folder; the manifest, written last, is what makes it a cache. Qt's own toolchain file loads ours
# by path: the copy in the prefix outlives the clone.
say "configuring Qt $version for $triplet (key $key)"
mkdir -p "$prefix"
cp "$toolchain" "$prefix/mingw-w64-x86_64.cmake"
build=$cache/build-$key
start=$SECONDS
cmake -S "$source_dir/src" -B "$build" "${configure[@]}" \
  -DCMAKE_TOOLCHAIN_FILE="$prefix/mingw-w64-x86_64.cmake" -DCMAKE_INSTALL_PREFIX="$prefix" \
  >"$build.configure.log" 2>&1 ||
  { tail -n 40 "$build.configure.log" >&2; die "configure failed (log: $build.configure.log)"; }
say "configured in $((SECONDS - start)) s; building with $jobs jobs"
# Ninja's progress lines, one in every ten per cent.
ninja -C "$build" -j "$jobs" 2>&1 | tee "$build.log" |
  awk -v say="windows-qt: built" '
    match($0, /^\[([0-9]+)\/([0-9]+)\]/) {
      split(substr($0, 2, RLENGTH - 2), n, "/")
      p = int(n[1] * 10 / n[2])
      if (p > last) { last = p; printf "%s %d%% (%d of %d steps)\n", say, p * 10, n[1], n[2] > "/dev/stderr" }
    }'
[ "${PIPESTATUS[0]}" -eq 0 ] || { tail -n 40 "$build.log" >&2; die "build failed (log: $build.log)"; }
say "installing"
cmake --install "$build" >"$build.install.log" 2>&1 || die "install failed (log: $build.install.log)"
(cd "$prefix" && find . -type f ! -name ".manifest*" -print0 | sort -z | xargs -0 sha256sum >.manifest.new &&
  mv .manifest.new .manifest)
rm -rf "$build" "$build".*.log "$build.log"
say "Qt for Windows built in $((SECONDS - start)) s: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"

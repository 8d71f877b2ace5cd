#!/usr/bin/env bash
# Makes the Windows packages from a Windows build tree (scripts/windows-package.sh builds one and
# runs this):
#   <out>/vantorix3-<version>-windows-x64.zip        the portable program folder (the files of
#                                                    <build>/bin that <build>/program-folder.txt names)
#   <out>/vantorix3-<version>-windows-x64-setup.exe  the per-user installer (NSIS)
#   <out>/vantorix3-<version>-windows-x64-debug.zip  the executables' debug files (<build>/debug)
# The packages are reproducible: every file carries the time of the last debian/changelog entry
# (the Debian package's time too), the zip entries are sorted and hold no owners or extra times,
# and the installer packs a sorted file list.
#
# Usage: packaging/windows/package.sh <build-folder> <output-folder>
set -euo pipefail
[ $# -eq 2 ] || { echo "usage: $0 <build-folder> <output-folder>" >&2; exit 2; }
build=$(realpath "$1")
mkdir -p "$2"
out=$(realpath "$2")
cd "$(dirname "$0")/../.."
root=$PWD
say() { echo "windows-package: $*" >&2; }
die() { say "$*"; exit 1; }
for tool in makensis zip dpkg-parsechangelog; do
  command -v "$tool" >/dev/null || die "$tool not found (run scripts/setup.sh)"
done

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
[ -n "$version" ] || die "no project version in $build/CMakeCache.txt"
epoch=$(dpkg-parsechangelog -l debian/changelog -STimestamp)
name=vantorix3-$version
stage=$out/stage
rm -rf "$stage" "$out/lists" "$out"/*.zip "$out"/*-setup.exe
mkdir -p "$stage/$name" "$stage/debug/$name" "$out/lists"

# ---- The program folder as shipped ----
# The files the build names (program-folder.txt), not whatever else is in its folder.
list=$build/program-folder.txt
[ -s "$list" ] || die "$list is missing: $build is not a Windows build"
while IFS= read -r file; do
  [ -f "$build/bin/$file" ] || die "$build/bin/$file is missing: build the Windows tree first"
  mkdir -p "$stage/$name/$(dirname "$file")"
  cp "$build/bin/$file" "$stage/$name/$file"
done <"$list"
cp LICENSE "$stage/$name/LICENSE.txt"
cp "$build"/debug/*.debug "$stage/debug/$name/"
for exe in vantorix3.exe kestrom.exe; do
  [ -f "$stage/$name/$exe" ] && [ -f "$stage/debug/$name/$exe.debug" ] || die "$exe or its debug file is missing"
done
# Owners, modes and times are the same in every build.
find "$stage" -type d -exec chmod 755 {} +
find "$stage" -type f -exec chmod 644 {} +
find "$stage" -type f \( -name '*.exe' -o -name '*.dll' \) -exec chmod 755 {} +
find "$stage" -exec touch -h -d "@$epoch" {} +

# ---- The portable zip ----
# Sorted entries, no extra fields (-X: no owners, no Unix times), times in UTC.
pack_zip() { # pack_zip <folder> <zip>: the folder's files, under their path from its parent
  (cd "$(dirname "$1")" && find "$(basename "$1")" -type f | LC_ALL=C sort |
    TZ=UTC zip -q -X -D -9 -@ "$2")
}
pack_zip "$stage/$name" "$out/$name-windows-x64.zip"
pack_zip "$stage/debug/$name" "$out/$name-windows-x64-debug.zip"

# ---- The installer ----
# One File line for each file and one Delete line for it in the uninstaller, folder by folder,
# in sorted order; the uninstaller then removes the folders it emptied, deepest first.
(
  cd "$stage/$name"
  dir=
  find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r file; do
    d=$(dirname "$file")
    [ "$d" = . ] && d=
    if [ "$d" != "$dir" ] || [ -z "${started:-}" ]; then
      started=1
      dir=$d
      echo "  SetOutPath \"\$INSTDIR${d:+\\${d//\//\\}}\""
    fi
    echo "  File \"$stage/$name/$file\""
  done >"$out/lists/files.nsh"
  find . -type f | sed 's|^\./||' | LC_ALL=C sort | while IFS= read -r file; do
    echo "  Delete \"\$INSTDIR\\${file//\//\\}\""
  done >"$out/lists/uninstall-files.nsh"
  find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort -r | while IFS= read -r d; do
    echo "  RMDir \"\$INSTDIR\\${d//\//\\}\""
  done >>"$out/lists/uninstall-files.nsh"
)
grep -q '\$INSTDIR\\vantorix3.exe' "$out/lists/uninstall-files.nsh" || die "the installer's file list is incomplete"
installer=$out/$name-windows-x64-setup.exe
SOURCE_DATE_EPOCH=$epoch makensis -V2 -NOCD -INPUTCHARSET UTF8 \
  -DVERSION="$version" -DLISTS="$out/lists" \
  -DICON="$build/assets/vantorix3.ico" -DOUTFILE="$installer" \
  packaging/windows/vantorix3.nsi >&2 || die "makensis failed"
touch -d "@$epoch" "$out"/*.zip "$installer"

(cd "$out" && ls -l --time-style=+ -- *.zip *.exe | awk '{print $5, $6}' >&2 && sha256sum -- *.zip *.exe >&2)
say "packages in $out"

#!/usr/bin/env bash
# Makes the Windows packages from a Windows build tree twice, into two folders at two times, and
# checks that both give the same bytes: the packages hold no time, path or order of the run that
# made them. The first folder's packages are left for the installer test.
#
# Usage: windows_packages_test.sh <source-folder> <build-folder> <output-folder>
set -euo pipefail
source=$1 build=$2 out=$3
fail() {
  echo "windows_packages_test: $*" >&2
  exit 1
}
rm -rf "$out" "$out-again"
bash "$source/packaging/windows/package.sh" "$build" "$out" || fail "packaging failed"
sleep 1
bash "$source/packaging/windows/package.sh" "$build" "$out-again" || fail "packaging failed the second time"
count=0
for package in "$out"/*.zip "$out"/*-setup.exe; do
  [ -f "$package" ] || fail "no packages in $out"
  again=$out-again/$(basename "$package")
  cmp "$package" "$again" || fail "$(basename "$package") differs between two runs"
  echo "windows_packages_test: $(basename "$package"): $(stat -c %s "$package") bytes, $(sha256sum <"$package" | cut -c1-64), the same twice"
  count=$((count + 1))
done
[ $count -eq 3 ] || fail "$count packages made, not the zip, the debug zip and the installer"
rm -rf "$out-again"
echo "windows_packages_test: the packages are made reproducibly"

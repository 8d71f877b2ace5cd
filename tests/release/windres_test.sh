#!/usr/bin/env bash
# Compiles both resource scripts with the MinGW resource compiler once for each preprocessor the
# build may choose (the MinGW gcc, the host's cpp), with the arguments the build gives them, and
# checks that both give the same resources: the build passes with the MinGW gcc and without it.
# With only one of them here the comparison cannot be made: the scripts are still compiled with
# it, and the test then ends with status 77, which CTest reports as skipped.
#
# Usage: windres_test.sh <source-folder> <resource-folder>
set -euo pipefail
source=$1
pieces=$2
fail() {
  echo "windres_test: $*" >&2
  exit 1
}
windres=$(command -v x86_64-w64-mingw32-windres) || fail "x86_64-w64-mingw32-windres not found"
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT

tried=0
for preprocessor in x86_64-w64-mingw32-gcc cpp; do
  path=$(command -v "$preprocessor") || { echo "windres_test: no $preprocessor here, not tried"; continue; }
  for program in vantorix3 kestrom; do
    "$windres" --preprocessor="$path" --preprocessor-arg=-E --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED \
      -I "$pieces" -O res -i "$source/$program/$program.rc" -o "$out/$program-$preprocessor.res" ||
      fail "$program.rc does not compile when preprocessed by $preprocessor"
  done
  tried=$((tried + 1))
done
if [ $tried -lt 2 ]; then
  echo "windres_test: skipped: $tried of the 2 preprocessors installed, nothing to compare"
  exit 77
fi
for program in vantorix3 kestrom; do
  cmp -s "$out/$program-x86_64-w64-mingw32-gcc.res" "$out/$program-cpp.res" ||
    fail "$program.rc gives other resources through the MinGW gcc than through cpp"
done
echo "windres_test: both scripts compile with both preprocessors and agree"

#!/usr/bin/env bash
# Lists every include in the toolkit of a layer that the includer's own layer does not stand on;
# prints nothing and exits 0 when every arrow points down. Which layers each one stands on is read
# from the tk_layer calls of toolkit/CMakeLists.txt (their BELOW lists), the one place that says
# so, and which the build enforces; this shows the graph without building.
#   scripts/check-layers.sh            the includes that point up
#   scripts/check-layers.sh --layers   each layer and those it stands on, lowest first
#   scripts/check-layers.sh --graph    how many includes point from each layer to each other one
set -euo pipefail
cd "$(dirname "$0")/.."

# "layer below..." lines, one a tk_layer call, in the file's order: each call's text (comments
# left out) up to its closing parenthesis, and in it the words after BELOW up to the next keyword.
layers=$(grep -v '^[[:space:]]*#' toolkit/CMakeLists.txt | tr '\n' ' ' | grep -o 'tk_layer([^)]*)' |
  sed -E 's/^tk_layer\(//; s/\)$//' | awk '
  {
    line = $1; below = 0
    for (i = 2; i <= NF; i++) {
      if ($i == "BELOW") { below = 1; continue }
      if ($i ~ /^[A-Z]+$/) { below = 0; continue }
      if (below) line = line " " $i
    }
    print line
  }')
if [ -z "$layers" ]; then
  echo "check-layers: no tk_layer calls found in toolkit/CMakeLists.txt" >&2
  exit 2
fi

case "${1:-}" in
  --layers)
    echo "$layers"
    exit 0
    ;;
  --graph)
    grep -R -o '#include "toolkit/[a-z]*/' toolkit | sed -E 's|^toolkit/([a-z]+)/.*#include "toolkit/([a-z]+)/|\1 -> \2|' |
      awk '$1 != $3' | sort | uniq -c
    exit 0
    ;;
esac

declare -A allowed
while read -r layer below; do
  allowed[$layer]=" $layer $below "
done <<<"$layers"

status=0
while IFS=: read -r file include; do
  from=${file#toolkit/}; from=${from%%/*}
  to=${include#*toolkit/}; to=${to%%/*}
  [ -n "${allowed[$from]:-}" ] || continue # not in a layer's folder
  if [[ ${allowed[$from]} != *" $to "* ]]; then
    echo "check-layers: $file includes a higher layer: $include"
    status=1
  fi
done < <(grep -R -o '#include "toolkit/[a-z]*/[A-Za-z0-9/]*\.h"' toolkit)
exit $status

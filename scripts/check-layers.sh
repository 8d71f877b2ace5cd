#!/usr/bin/env bash
# Lists every include in the toolkit of a layer above the includer's own; prints nothing and exits
# 0 when every arrow points down (core < picture < platform < runtime < forms < app). The build
# refuses such an include too; this shows the graph without building.
set -euo pipefail
cd "$(dirname "$0")/.."
rank() {
  case "$1" in
    core) echo 0 ;; picture) echo 1 ;; platform) echo 2 ;; runtime) echo 3 ;; forms) echo 4 ;; app) echo 5 ;;
    *) echo 9 ;;
  esac
}
status=0
if [ "${1:-}" = "--graph" ]; then
  grep -R -o '#include "toolkit/[a-z]*/' toolkit | sed -E 's|^toolkit/([a-z]+)/.*#include "toolkit/([a-z]+)/|\1 -> \2|' |
    awk '$1 != $3' | sort | uniq -c
  exit 0
fi
while IFS=: read -r file include; do
  from=${file#toolkit/}; from=${from%%/*}
  to=${include#*toolkit/}; to=${to%%/*}
  if [ "$(rank "$to")" -gt "$(rank "$from")" ]; then
    echo "check-layers: $file includes a higher layer: $include"
    status=1
  fi
done < <(grep -R -o '#include "toolkit/[a-z]*/[A-Za-z0-9/]*\.h"' toolkit)
exit $status

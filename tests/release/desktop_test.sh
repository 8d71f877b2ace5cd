#!/usr/bin/env bash
# Validates the desktop entries and the AppStream metadata, and checks that each pair names the
# same program: the entry's command and icon, the metadata's launchable and binary.
#
# Usage: desktop_test.sh <source-folder>
set -euo pipefail
packaging=$1/packaging

fail() {
  echo "desktop_test: $*" >&2
  exit 1
}

desktop-file-validate "$packaging"/*.desktop || fail "desktop-file-validate rejected an entry"
appstreamcli validate --no-net "$packaging"/*.metainfo.xml || fail "appstreamcli rejected the metadata"

for program in vantorix3 kestrom; do
  entry=$packaging/$program.desktop
  metainfo=$packaging/$program.metainfo.xml
  key() { sed -n "s/^$1=//p" "$entry"; }
  [ "$(key Exec)" = "$program" ] || fail "$entry starts '$(key Exec)', not $program"
  [ "$(key Icon)" = "$program" ] || fail "$entry shows icon '$(key Icon)', not $program"
  grep -q "<launchable type=\"desktop-id\">$program.desktop</launchable>" "$metainfo" ||
    fail "$metainfo does not launch $program.desktop"
  grep -q "<binary>$program</binary>" "$metainfo" || fail "$metainfo does not provide the binary $program"
  grep -q "<id>io.github.vantorix.$program</id>" "$metainfo" || fail "$metainfo has another component id"
done
echo "desktop_test: entries and metadata valid and consistent"

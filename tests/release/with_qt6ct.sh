#!/usr/bin/env bash
# Runs a command under the qt6ct platform theme, configured as a user would with a desktop-wide
# font unlike the toolkit's (and the theme's own style), in a scratch configuration folder.
#
# Usage: with_qt6ct.sh <command> [argument...]
set -euo pipefail
config=$(mktemp -d /tmp/qt6ct-test.XXXXXX)
trap 'rm -rf "$config"' EXIT
mkdir -p "$config/qt6ct"
cat >"$config/qt6ct/qt6ct.conf" <<'CONF'
[Appearance]
style=Fusion
custom_palette=false
standard_dialogs=default

[Fonts]
general="DejaVu Serif,14,-1,5,400,1,0,0,0,0,0,0,0,0,0,1"
fixed="DejaVu Sans Mono,14,-1,5,400,0,0,0,0,0,0,0,0,0,0,1"
CONF
export XDG_CONFIG_HOME=$config
export QT_QPA_PLATFORMTHEME=qt6ct
export LAYOUT_THEME=qt6ct
"$@"

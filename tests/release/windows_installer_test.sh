#!/usr/bin/env bash
# Installs the Windows installer silently under Wine in a prefix of its own, checks what it
# installed (the program folder byte for byte as the portable zip holds it, the Start-menu
# shortcuts, the uninstall entry under HKCU), starts vantorix3 through its Start-menu shortcut and
# waits for its main window, then uninstalls silently and checks that nothing is left. A second
# install with a bitmap of the user's own in the folder checks that the uninstaller keeps it.
# Run on an X display of its own (tests/run-with-xvfb.sh).
#
# Usage: windows_installer_test.sh <setup.exe> <portable.zip>
set -euo pipefail
installer=$(realpath "$1")
zip=$(realpath "$2")
fail() {
  echo "windows_installer_test: $*" >&2
  exit 1
}
say() { echo "windows_installer_test: $*"; }
[ -n "${DISPLAY:-}" ] || fail "no X display (run it under tests/run-with-xvfb.sh)"
wine=/usr/lib/wine/wine64
wineserver=/usr/lib/wine/wineserver
[ -x "$wine" ] || fail "$wine not found (wine64, see scripts/setup.sh)"
command -v xdotool >/dev/null || fail "xdotool not found (see scripts/setup.sh)"

scratch=$(mktemp -d "${TMPDIR:-/tmp}/windows-installer-test.XXXXXX")
export WINEPREFIX=$scratch/prefix WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# The prefix's processes end with the test, whatever ends it (they are this prefix's alone).
trap '"$wineserver" -k 2>/dev/null; rm -rf "$scratch"' EXIT

# wait_for <seconds> <what> <command...>: until the command succeeds; failing after the deadline.
wait_for() {
  local deadline=$((SECONDS + $1)) what=$2
  shift 2
  until "$@"; do
    [ $SECONDS -lt $deadline ] || fail "gave up waiting: $what"
    sleep 0.5
  done
}
# A Windows folder of the prefix, as a Unix path.
unix_path() { "$wine" winepath -u "$1" 2>/dev/null | tr -d '\r'; }
windows_env() { "$wine" cmd /c echo "%$1%" 2>/dev/null | tr -d '\r'; }

"$wine" wineboot -i >/dev/null 2>&1 || fail "wineboot could not make a prefix"
localappdata=$(windows_env LOCALAPPDATA)
appdata=$(windows_env APPDATA)
[ -n "$localappdata" ] && [ "$localappdata" != "%LOCALAPPDATA%" ] || fail "no LOCALAPPDATA in the prefix"
install_dir=$(unix_path "$localappdata\\Programs\\Vantorix3")
programs_dir=$(unix_path "$appdata\\Microsoft\\Windows\\Start Menu\\Programs")
key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantorix3'
shortcuts=("Vantorix 3.lnk" "Kestrom 1.0.lnk")

# The portable zip's program folder, to compare the installed one with.
mkdir "$scratch/zip"
(cd "$scratch/zip" && unzip -q "$zip")
reference=$(echo "$scratch"/zip/*)
[ -f "$reference/vantorix3.exe" ] || fail "$zip holds no program folder"

install() {
  "$wine" "$installer" /S || fail "the installer failed (status $?)"
  "$wineserver" -w
}
uninstall() {
  [ -f "$install_dir/uninstall.exe" ] || fail "no uninstall.exe in $install_dir"
  # The uninstaller runs from a copy of itself in the temporary folder: its end is the end of
  # the prefix's processes.
  "$wine" "$install_dir/uninstall.exe" /S || fail "the uninstaller failed (status $?)"
  timeout 120 "$wineserver" -w || fail "the uninstaller did not finish"
}

# ---- Install ----
install
[ -d "$install_dir" ] || fail "nothing installed in $install_dir"
(cd "$reference" && find . -type f | LC_ALL=C sort) >"$scratch/expected"
echo ./uninstall.exe >>"$scratch/expected"
(cd "$install_dir" && find . -type f | LC_ALL=C sort) >"$scratch/installed"
LC_ALL=C sort -o "$scratch/expected" "$scratch/expected"
diff -u "$scratch/expected" "$scratch/installed" >&2 || fail "the installed files are not the program folder's"
while IFS= read -r file; do
  [ "$file" = ./uninstall.exe ] && continue
  cmp -s "$reference/$file" "$install_dir/$file" || fail "installed $file differs from the zip's"
done <"$scratch/installed"
say "installed $(wc -l <"$scratch/installed") files in $localappdata\\Programs\\Vantorix3, the same as the portable zip's"

for shortcut in "${shortcuts[@]}"; do
  [ -f "$programs_dir/$shortcut" ] || fail "no Start-menu shortcut $shortcut in $programs_dir"
done
"$wine" reg query "$key" /v UninstallString >"$scratch/reg" 2>&1 || fail "no uninstall entry $key"
grep -qi 'Programs\\Vantorix3\\uninstall.exe' "$scratch/reg" || { cat "$scratch/reg" >&2; fail "the uninstall entry names another uninstaller"; }
say "Start-menu shortcuts and the uninstall entry under HKCU are there"

# ---- The installed program, started from the Start menu ----
title='Vantorix 3: Featuring the Quarnvell 1.0 Engine'
shown() { xdotool search --onlyvisible --name "^${title}\$" >/dev/null 2>&1; }
shown && fail "a window named \"$title\" is shown before the program starts"
"$wine" start /unix "$programs_dir/Vantorix 3.lnk" >/dev/null 2>&1 || fail "the Start-menu shortcut does not start"
wait_for 120 "the main window of the installed vantorix3" shown
say "the installed vantorix3 shows its main window \"$title\""
"$wine" taskkill /IM vantorix3.exe >/dev/null 2>&1 || true
wait_for 60 "vantorix3 to close" bash -c "! xdotool search --onlyvisible --name '^${title}\$' >/dev/null 2>&1"
timeout 60 "$wineserver" -w || fail "vantorix3 did not end"

# ---- Uninstall: nothing is left ----
uninstall
[ ! -e "$install_dir" ] || { find "$install_dir" >&2; fail "the uninstaller left $install_dir"; }
[ ! -e "$(dirname "$install_dir")" ] || fail "the uninstaller left the Programs folder it made"
for shortcut in "${shortcuts[@]}"; do
  [ ! -e "$programs_dir/$shortcut" ] || fail "the uninstaller left the shortcut $shortcut"
done
if "$wine" reg query "$key" >/dev/null 2>&1; then fail "the uninstaller left $key"; fi
say "uninstalled: no program folder, no shortcuts, no uninstall entry"

# ---- A bitmap of the user's own outlives the uninstaller ----
install
cp "$reference/gradient.bmp" "$install_dir/my own.bmp"
uninstall
left=$(cd "$install_dir" 2>/dev/null && find . | LC_ALL=C sort | tr '\n' ' ')
[ "$left" = ". ./my own.bmp " ] || fail "with a bitmap of the user's own, the uninstaller left: ${left:-nothing}"
say "a bitmap of the user's own is kept, and nothing else"
say "the installer installs, runs and uninstalls cleanly"

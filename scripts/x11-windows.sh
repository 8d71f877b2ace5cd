# Finding windows on the X display, for the screenshot scripts, which source this file.

# window_named PATTERN: the first visible window whose name matches, waited for at most 30 s.
window_named() {
  local id
  id=$(timeout 30 xdotool search --sync --onlyvisible --name "$1" | head -n1) || true
  if [ -z "$id" ]; then
    echo "$(basename "$0" .sh): no window named '$1' appeared within 30 s" >&2
    return 1
  fi
  echo "$id"
}

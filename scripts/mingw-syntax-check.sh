#!/usr/bin/env bash
# Compiles every source of the toolkit and both programs with Debian's MinGW C++ compiler, syntax
# only, so that a Windows branch that no longer compiles fails here and not first on Windows.
# Qt's headers are Debian's own (built for Linux): the compiler's _WIN32 turns on their Windows
# side, which is what the sources' Windows branches see there too.
set -euo pipefail
cd "$(dirname "$0")/.."

compiler=x86_64-w64-mingw32-g++-posix
command -v "$compiler" >/dev/null ||
  { echo "mingw-syntax-check: $compiler not found (install g++-mingw-w64-x86-64-posix, or run scripts/setup.sh)" >&2; exit 1; }
qt=$(pkg-config --variable=includedir Qt6Core 2>/dev/null || echo /usr/include/x86_64-linux-gnu/qt6)
flags=(-std=c++20 -fsyntax-only -Wall -Wextra -Wno-attributes -Werror=return-type -I. -I"$qt")
for module in QtCore QtGui QtWidgets QtWebEngineCore QtWebEngineWidgets QtWebEngineQuick QtNetwork; do
  flags+=(-I"$qt/$module")
done

# The toolkit's Windows build: every layer with the Win32 backend, Qt's defaults and the grab
# reader, not the other backends.
sources=(toolkit/{core,picture,platform,runtime,forms,app}/*.cpp toolkit/platform/win32/*.cpp
         toolkit/platform/generic/{QtDefaults,GrabReader}.cpp vantorix3/*.cpp kestrom/*.cpp)
log=$(mktemp -d)
trap 'rm -rf "$log"' EXIT
check() { # check <source>: its messages in $log, and a mark when it fails
  local name=${1//\//_}
  "$compiler" "${flags[@]}" "$1" >"$log/$name.txt" 2>&1 || touch "$log/$name.failed"
}
# One compiler per processor.
running=0
for source in "${sources[@]}"; do
  check "$source" &
  running=$((running + 1))
  if [ "$running" -ge "$(nproc)" ]; then
    wait -n
    running=$((running - 1))
  fi
done
wait
failed=0
for source in "${sources[@]}"; do
  name=${source//\//_}
  if [ -e "$log/$name.failed" ]; then
    echo "mingw-syntax-check: $source does not compile for Windows:" >&2
    cat "$log/$name.txt" >&2
    failed=1
  elif [ -s "$log/$name.txt" ]; then
    echo "mingw-syntax-check: $source compiles for Windows with warnings:" >&2
    cat "$log/$name.txt" >&2
  fi
done
[ $failed -eq 0 ] || exit 1
echo "mingw-syntax-check: ${#sources[@]} sources compile for Windows"

#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test (the X11 tests start
# their own Xvfb). Usage: scripts/test.sh [preset]: "dev" (default); "ci", the same build with
# every warning an error; or "sanitize", which builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the headless and X11 tests.
# The dev and ci runs then build both programs for Windows (scripts/windows-build.sh, Qt for
# Windows from its cache) and run their tests under Wine, each on an Xvfb and in a Wine prefix of
# its own; the sanitize run, whose sanitizers are the Linux build's, leaves them to those runs.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
jobs=$(nproc)
test_jobs=$(( jobs < 4 ? jobs : 4 ))
bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$jobs"
ctest --preset "$preset" -j "$test_jobs"

if [ "$preset" != "sanitize" ]; then
  echo "test: the Windows build and its tests under Wine"
  bash scripts/windows-build.sh --jobs "$jobs"
  VANTORIX_QT_WINDOWS=$(bash scripts/windows-qt.sh)
  export VANTORIX_QT_WINDOWS
  ctest --preset windows -j "$test_jobs"
fi

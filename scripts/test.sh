#!/usr/bin/env bash
# Installs what the project needs, builds everything and runs every test (the X11 tests start
# their own Xvfb). Usage: scripts/test.sh [preset]: "dev" (default); "ci", the same build with
# every warning an error; or "sanitize", which builds with AddressSanitizer and
# UndefinedBehaviorSanitizer and runs the headless and X11 tests.
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-dev}
bash scripts/setup.sh
cmake --preset "$preset"
cmake --build --preset "$preset" -j "$(nproc)"
ctest --preset "$preset" -j "$(( $(nproc) < 4 ? $(nproc) : 4 ))"

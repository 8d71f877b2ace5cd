#!/usr/bin/env bash
# Builds both programs for 64-bit Windows: Qt for Windows from Debian's source (cached outside the
# clone, scripts/windows-qt.sh), the generators for this machine (build/windows-host), then the
# "windows" preset (build/windows, its program folder build/windows/bin). Usage:
# scripts/windows-build.sh [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
[ "${1:-}" = "--jobs" ] && jobs=$2
bash scripts/setup.sh
VANTORIX_QT_WINDOWS=$(bash scripts/windows-qt.sh --jobs "$jobs")
export VANTORIX_QT_WINDOWS
cmake -S . -B build/windows-host -DVANTORIX_HOST_TOOLS_ONLY=ON -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build build/windows-host -j "$jobs"
cmake --preset windows
cmake --build --preset windows -j "$jobs"

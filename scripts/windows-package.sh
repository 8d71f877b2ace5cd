#!/usr/bin/env bash
# Builds both programs for 64-bit Windows (scripts/windows-build.sh) and packages them
# (packaging/windows/package.sh) into build/windows-package:
#   vantorix3-<version>-windows-x64.zip        the portable program folder
#   vantorix3-<version>-windows-x64-setup.exe  the per-user installer
#   vantorix3-<version>-windows-x64-debug.zip  the executables' debug files
# Two runs give byte-identical packages. Usage: scripts/windows-package.sh [--jobs N]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/windows-build.sh "$@"
bash packaging/windows/package.sh build/windows build/windows-package

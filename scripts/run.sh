#!/usr/bin/env bash
# Installs what the project needs, builds both programs into one program folder
# (build/dev/bin: vantorix3, kestrom, the test bitmaps and chat.htm) and starts vantorix3 from it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset dev
cmake --build --preset dev -j "$(nproc)"
exec build/dev/bin/vantorix3

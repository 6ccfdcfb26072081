#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo: a 525-line clip with
# colour bars and a 1 kHz tone is written, read back, checked and described.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build -DOXM_BUILD_BENCH=OFF >/dev/null
cmake --build build -j "$(nproc)" --target oxm
build/tools/oxm demo "${1:-build}"

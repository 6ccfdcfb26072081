#!/usr/bin/env bash
# Installs only what the demo needs, builds the library and the oxm tool in
# build-demo/, and runs the demo: a 525-line clip with colour bars and a
# 1 kHz tone is written to build-demo/oxm-demo.oxm, read back, checked and
# described. Test, benchmark and fuzz tools come with scripts/test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh demo
cmake -S . -B build-demo -DOXM_BUILD_TESTS=OFF -DOXM_BUILD_BENCH=OFF -DOXM_BUILD_FUZZ=OFF \
  -DOXM_WERROR="${OXM_WERROR:-OFF}" >/dev/null
cmake --build build-demo -j "$(nproc)" --target oxm
build-demo/tools/oxm demo "${1:-build-demo}"

#!/usr/bin/env bash
# Builds and runs the whole test suite.
#   scripts/test.sh                         normal build, in build/
#   scripts/test.sh address,undefined       sanitizer build, in build-address-undefined/
#   scripts/test.sh thread                  ThreadSanitizer build of the concurrency tests
# OXM_WERROR=ON in the environment turns warnings into errors (as CI does).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
sanitize="${1:-}"
dir=build
cc=gcc; cxx=g++
if [ -n "$sanitize" ]; then dir="build-${sanitize//,/-}"; fi
jobs=$(nproc)
source scripts/lib/ccache.sh
# The Python module's tests run in the plain build; a sanitizer runtime would
# have to be preloaded into the interpreter, so sanitizer builds leave it out.
python=ON; if [ -n "$sanitize" ]; then python=OFF; fi
cmake -S . -B "$dir" "${launcher[@]}" -DCMAKE_C_COMPILER=$cc -DCMAKE_CXX_COMPILER=$cxx -DOXM_SANITIZE="$sanitize" -DOXM_BUILD_BENCH=OFF \
  -DOXM_BUILD_PYTHON=$python -DOXM_WERROR="${OXM_WERROR:-OFF}"
cmake --build "$dir" -j "$jobs"
label=()
if [ "$sanitize" = "thread" ]; then label=(-L concurrency); fi
export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
export OXM_TEST_DIR="$PWD/$dir"
ctest --test-dir "$dir" --output-on-failure -j "$jobs" "${label[@]}"

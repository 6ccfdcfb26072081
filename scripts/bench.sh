#!/usr/bin/env bash
# Builds every benchmark (Release) in build-bench/ and runs each of them from
# there: the clip and flat benchmarks make their clips in the working folder,
# which lies on the same disk as the checkout. Each prints its figures next to
# its peer's. Extra arguments go to every benchmark program (for example
# --benchmark_filter=...). The playout benchmark (bench/playout: many paced
# streams of 625-line frames with key and sound, old loop against batches
# and read-ahead, fio beside them when installed) takes about fifteen
# minutes (three rounds of every figure), writes 32 clips of 30 MB and deletes
# them; it ignores those arguments and takes its own from the environment
# (OXM_PLAYOUT_FRAMES, _CLIPS, _ROUNDS: see bench/playout/playout_bench.cpp).
# Last, as root, bench/playout/latency_device.sh runs it on emulated devices
# with 1 ms a request (OXM_LATENCY_US), about seven minutes more.
#   OXM_BENCH_MIN_TIME=0.01  shortens every run that is timed by the minimum
#                            time (a check that all build and run; the figures
#                            then mean little)
#   OXM_BENCH_JOBS=N         build jobs (default: all processors)
#   OXM_DISABLE_AVX512=1 (or _AVX2, _SSSE3, _SSE2) runs the library's rows
#                            below that instruction level
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DOXM_BUILD_TESTS=OFF -DOXM_BUILD_BENCH=ON -DOXM_BUILD_PYTHON=ON >/dev/null
cmake --build build-bench -j "${OXM_BENCH_JOBS:-$(nproc)}"
cd build-bench
args=()
if [ -n "${OXM_BENCH_MIN_TIME:-}" ]; then args+=("--benchmark_min_time=${OXM_BENCH_MIN_TIME}"); fi
args+=("$@")
failed=()
while read -r program; do
  [ -n "$program" ] || continue
  echo "== ${program#"$PWD"/}"
  # Not from the list: a program (or a tool it starts) reading its standard
  # input would eat the names that follow.
  "$program" "${args[@]}" </dev/null || failed+=("$program")
done < bench/benchmarks.txt
# The playout benchmark again on emulated devices with a latency per request
# (root only; it says so and skips otherwise).
../bench/playout/latency_device.sh "$PWD" || failed+=(bench/playout/latency_device.sh)
if [ ${#failed[@]} -gt 0 ]; then
  echo "failed: ${failed[*]}" >&2
  exit 1
fi

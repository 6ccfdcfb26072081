#!/usr/bin/env bash
# Builds the benchmarks (Release) and runs every one of them in build-bench/,
# which lies on the same file system as the checkout. Extra arguments go to
# each benchmark program (for example --benchmark_filter=...).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DOXM_BUILD_TESTS=OFF -DOXM_BUILD_BENCH=ON -DOXM_BUILD_PYTHON=ON >/dev/null
cmake --build build-bench -j "$(nproc)"
cd build-bench
for b in $(find bench -maxdepth 2 -type f -name 'oxm_bench_*' -perm -u+x | sort); do
  echo "== $b"
  "./$b" "$@"
done

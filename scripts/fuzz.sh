#!/usr/bin/env bash
# Builds the fuzz targets with clang (AddressSanitizer, UndefinedBehaviorSanitizer,
# libFuzzer) and runs each from its seed corpus for a bounded time.
#   scripts/fuzz.sh [SECONDS_PER_TARGET]    default 60
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"
scripts/install-deps.sh
dir=build-fuzz
cmake -S . -B "$dir" -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DOXM_SANITIZE=address,undefined \
  -DOXM_BUILD_FUZZ=ON -DOXM_BUILD_TESTS=OFF -DOXM_BUILD_BENCH=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)"
work="$dir/fuzz-run"
mkdir -p "$work"
export OXM_FUZZ_DIR="$PWD/$work"
export ASAN_OPTIONS=detect_leaks=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
for target in $(find "$dir/fuzz" -maxdepth 1 -type f -name 'oxm_fuzz_*' -perm -u+x | sort); do
  name=$(basename "$target")
  corpus="$work/$name-corpus"
  rm -rf "$corpus"; mkdir -p "$corpus"
  # Seeds come from the project's own tools; each target names its maker.
  case "$name" in
    oxm_fuzz_clip_open) "$dir/fuzz/oxm_make_clip_seeds" "$corpus" ;;
    *) maker="$dir/fuzz/oxm_make_${name#oxm_fuzz_}_seeds"; [ -x "$maker" ] && "$maker" "$corpus" ;;
  esac
  echo "== $name for ${seconds}s"
  "$target" -max_total_time="$seconds" -max_len=65536 -timeout=20 -rss_limit_mb=4096 -print_final_stats=1 "$corpus" 2>&1 | tail -n 12
done
